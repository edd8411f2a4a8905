// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstddef>

#include "music/player_status.h"

namespace music {
namespace {

// The program reads the block by byte offset, so the layout is the contract.
TEST(PlayerStatusBlockTest, FieldsSitAtTheirByteOffsets) {
  // The four per-channel arrays lie nine bytes apart, at 0, 9, 18 and 27, so the single bytes
  // begin at 4 * 9 = 36. A field inserted, widened or moved shifts the offsets behind it.
  EXPECT_EQ(offsetof(PlayerStatusBlock, LastNote), 0u);
  EXPECT_EQ(offsetof(PlayerStatusBlock, Instrument), 9u);
  EXPECT_EQ(offsetof(PlayerStatusBlock, EqualizerLevels), 18u);
  EXPECT_EQ(offsetof(PlayerStatusBlock, NoteStarted), 27u);
  EXPECT_EQ(offsetof(PlayerStatusBlock, OrderPosition), 36u);
  EXPECT_EQ(offsetof(PlayerStatusBlock, PatternNumber), 37u);
  EXPECT_EQ(offsetof(PlayerStatusBlock, Row), 38u);
  EXPECT_EQ(offsetof(PlayerStatusBlock, Playing), 39u);
}

TEST(PlayerStatusBlockTest, IdleStatusHasNoInstrumentsAndIdleLevels) {
  const PlayerStatusBlock status = IdleStatus();
  // Level 0 is a real level that a note decays to, so an idle channel is marked with 255 instead.
  for (int c = 0; c < kFmChannels; ++c) {
    EXPECT_EQ(status.LastNote[c], 0);
    EXPECT_EQ(status.Instrument[c], 255);
    EXPECT_EQ(status.EqualizerLevels[c], 255);
    EXPECT_EQ(status.NoteStarted[c], 0);
  }
  EXPECT_EQ(status.Playing, 0);
}

struct LevelCase {
  int carrier;
  int modulator;
  int level;
};

// The level is (128 - carrier - modulator) / 8, rounded down and capped at 15. With both at 63 the
// bracket is still 2, so these cases stay above zero.
TEST(NoteLevelTest, FollowsTheAttenuationsAndStopsAtFifteen) {
  const LevelCase cases[] = {
      {0, 0, 15},   // 128 / 8 = 16, held at 15
      {4, 3, 15},   // 121 / 8 = 15
      {5, 3, 15},   // 120 / 8 = 15
      {6, 3, 14},   // 119 / 8 = 14
      {16, 8, 13},  // 104 / 8
      {63, 0, 8},   // 65 / 8
      {0, 63, 8},   // both operators count alike
      {63, 63, 0},  // 2 / 8
      {40, 25, 7},  // 63 / 8
      {40, 24, 8},  // 64 / 8
  };
  for (const LevelCase& c : cases) {
    EXPECT_EQ(NoteLevel(c.carrier, c.modulator), c.level)
        << "carrier " << c.carrier << ", modulator " << c.modulator;
  }
}

// The step from 0 to 255 marks the channel idle, and 255 has to stay: one more subtraction would
// give 254, a level again.
TEST(NoteLevelTest, DecaysByOneAndGoesIdleTheTickAfterZero) {
  const struct {
    int before;
    int after;
  } cases[] = {{15, 14}, {1, 0}, {0, 255}, {255, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(DecayedLevel(static_cast<std::uint8_t>(c.before)), c.after) << c.before;
  }
}

}  // namespace
}  // namespace music
