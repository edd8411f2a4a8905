// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "assets/embedded_assets.h"
#include "fuzz/player_fuzz_entry.h"
#include "music/hsc_module.h"
#include "player_fixture.h"

namespace music::testing {
namespace {

constexpr int kShippedPatterns = 12;
constexpr std::size_t kPatternBytesEnd =
    hsc::kPatternsOffset + kShippedPatterns * hsc::kPatternBytes;

// The module cut after its last pattern, in a block of its own size: a read
// past the patterns is a heap overflow for the address sanitizer.
std::vector<std::uint8_t> ShippedPatternsOnly() {
  const auto block = assets::MusicBlock();
  EXPECT_EQ(hsc::PatternCountForSize(block.size()), kShippedPatterns);
  return std::vector<std::uint8_t>(block.begin(), block.begin() + kPatternBytesEnd);
}

TEST_F(PlayerTest, TheShippedModulePlaysThroughWithinItsPatterns) {
  Start(ShippedPatternsOnly());
  std::set<int> positions;
  // Long enough for the whole order list at the slowest speed, and round again.
  for (int tick = 0; tick < 12'000; ++tick) {
    NextTick();
    const PlayerStatusBlock status = Status();
    ASSERT_LT(status.PatternNumber, kShippedPatterns);
    ASSERT_EQ(status.Playing, 255);
    positions.insert(status.OrderPosition);
  }
  // The list holds patterns in entries 0 to 16 and jumps back from 17.
  EXPECT_EQ(positions.size(), 17u);
  EXPECT_EQ(*positions.rbegin(), 16);
}

TEST_F(PlayerTest, TheShippedModuleGivesItsFirstNotesTheirLevels) {
  Start(ShippedPatternsOnly());
  std::array<int, 9> firstLevels;
  firstLevels.fill(-1);
  for (int tick = 0; tick < 2'000; ++tick) {
    NextTick();
    const PlayerStatusBlock status = Status();
    for (int c = 0; c < 9; ++c) {
      if (firstLevels[c] < 0 && status.NoteStarted[c] == 255)
        firstLevels[c] = status.EqualizerLevels[c];
    }
  }
  EXPECT_EQ(firstLevels, (std::array<int, 9>{14, 13, 12, 12, 12, 15, 15, 13, 15}));
}

TEST(ShippedModuleFuzzEntryTest, TheWholeShippedBlockPlaysSafely) {
  const auto block = assets::MusicBlock();
  EXPECT_EQ(fuzz::PlayFuzzInput(std::vector<std::uint8_t>(block.begin(), block.end())), "");
}

}  // namespace
}  // namespace music::testing
