// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

#include "hsc_builder.h"
#include "platform/devices/opl/opl_registers.h"
#include "player_fixture.h"

namespace music::testing {
namespace {

namespace opl = platform::opl;

using Bytes40 = std::array<std::uint8_t, 40>;
// Lets a test compare the whole block at once, not field by field. The cast compiles only while
// the block is exactly 40 bytes and trivially copyable.
Bytes40 AsBytes(const PlayerStatusBlock& status) { return std::bit_cast<Bytes40>(status); }

// Channel 0's instrument: FM, key-scale bits stored swapped in the carrier byte.
constexpr hsc::Instrument kLead = {0x21, 0x31, 0x4A, 0x08, 0xF2, 0xF3,
                                   0x44, 0x55, 0x0E, 0x01, 0x02, 0x30};

// Appends " RR=00" for each register.
void AppendZeroWrites(std::string& text, std::initializer_list<std::uint8_t> registers) {
  for (const std::uint8_t reg : registers) {
    char item[8];
    std::snprintf(item, sizeof item, " %02X=00", reg);
    text += item;
  }
}

// The writes that set channel c to an all-zero instrument, in the order the
// player makes them.
void AppendZeroInstrumentWrites(std::string& text, int c) {
  // Key off comes first and the two levels last, with the carrier before the modulator in each
  // pair. The tests compare the writes as one text, so a change of order in the player has to be
  // made here too.
  AppendZeroWrites(
      text,
      {opl::ChannelRegister(opl::kRegKeyBlock, c), opl::ChannelRegister(opl::kRegFeedback, c),
       opl::CarrierRegister(opl::kRegCharacter, c), opl::ModulatorRegister(opl::kRegCharacter, c),
       opl::CarrierRegister(opl::kRegAttackDecay, c),
       opl::ModulatorRegister(opl::kRegAttackDecay, c),
       opl::CarrierRegister(opl::kRegSustainRelease, c),
       opl::ModulatorRegister(opl::kRegSustainRelease, c),
       opl::CarrierRegister(opl::kRegWaveform, c), opl::ModulatorRegister(opl::kRegWaveform, c),
       opl::CarrierRegister(opl::kRegLevel, c), opl::ModulatorRegister(opl::kRegLevel, c)});
}

TEST_F(PlayerTest, BeforeStartTheStatusIsIdleAndGetStatusWorks) {
  EXPECT_EQ(AsBytes(Status()), AsBytes(IdleStatus()));
}

// The expected text has three parts: the global registers, then pitch and key of all nine channels
// set to zero, then the instruments channel by channel. The last byte of kLead, 30h, is in none of
// these writes; it acts only on the pitch of notes.
TEST_F(PlayerTest, StartResetsTheChipThenGivesChannelNInstrumentN) {
  HscBuilder builder(1);
  builder.Instrument(0, kLead).Order({0});
  Start(builder.Bytes());

  std::string expected = "01=20 08=00 BD=00";
  for (int c = 0; c < 9; ++c) {
    AppendZeroWrites(expected, {opl::ChannelRegister(opl::kRegFNumberLow, c),
                                opl::ChannelRegister(opl::kRegKeyBlock, c)});
  }
  // The carrier's level byte 4Ah reaches the chip as CAh.
  expected += " B0=00 C0=0E 23=21 20=31 63=F2 60=F3 83=44 80=55 E3=01 E0=02 43=CA 40=08";
  for (int c = 1; c < 9; ++c) AppendZeroInstrumentWrites(expected, c);
  EXPECT_EQ(startWrites, expected);
  EXPECT_EQ(module, builder.Bytes()) << "the caller's module must stay as it was";
}

TEST_F(PlayerTest, StartReportsPlayingFromEntryZeroWithInstrumentsZeroToEight) {
  HscBuilder builder(3);
  // 82h - 80h = 2. The jump is followed during the start, so the status names entry 2 before a
  // tick has passed.
  builder.Order({0x82, 1, 2});  // entry 0 jumps to entry 2
  Start(builder.Bytes());
  const PlayerStatusBlock status = Status();
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(status.Instrument[c], c);
    EXPECT_EQ(status.EqualizerLevels[c], 255);
    EXPECT_EQ(status.LastNote[c], 0);
    EXPECT_EQ(status.NoteStarted[c], 0);
  }
  EXPECT_EQ(status.OrderPosition, 2);
  EXPECT_EQ(status.PatternNumber, 2);
  EXPECT_EQ(status.Row, 0);
  EXPECT_EQ(status.Playing, 255);
}

TEST_F(PlayerTest, RowZeroSoundsOnTheFirstTickAndItsWritesLandOnThatTick) {
  HscBuilder builder(1);
  builder.Instrument(0, kLead).Order({0}).Cell(0, 0, 0, 49, 0);
  Start(builder.Bytes());
  // C in octave 4: F-number 363 plus the fine-tune 3 = 16Eh.
  EXPECT_EQ(NextTick(), "B0=00 A0=6E B0=31");
  for (const auto& write : chip.PortWrites()) EXPECT_EQ(write.at, platform::PitTickTime(1));
}

// The earlier hook must still be in place afterwards: a Stop that put back a hook it had never
// saved would silence it.
TEST_F(PlayerTest, StopWithoutStartChangesNothing) {
  int otherTicks = 0;
  machine.pc().ExchangeUserTickHook([&] { ++otherTicks; });
  player.Stop();
  EXPECT_EQ(TakeWrites(), "");
  NextTick();
  EXPECT_EQ(otherTicks, 1);
  EXPECT_EQ(AsBytes(Status()), AsBytes(IdleStatus()));
}

TEST_F(PlayerTest, TheTickIsTakenFromStartToStopAndHandedBack) {
  int otherTicks = 0;
  machine.pc().ExchangeUserTickHook([&] { ++otherTicks; });
  HscBuilder builder(1);
  builder.Order({0}).Cell(0, 0, 3, 49, 0);
  Start(builder.Bytes());
  EXPECT_NE(NextTick(), "");  // the player plays row 0
  NextTick();
  EXPECT_EQ(otherTicks, 0);

  player.Stop();
  // Only the key bit goes: channel 3 had 31h, and 31h - 20h = 11h keeps block and pitch, so the
  // note fades out at its own height. Channels that never played get 00.
  EXPECT_EQ(TakeWrites(), "B0=00 B1=00 B2=00 B3=11 B4=00 B5=00 B6=00 B7=00 B8=00 BD=00");
  const PlayerStatusBlock status = Status();
  EXPECT_EQ(status.Playing, 0);
  for (int c = 0; c < 9; ++c) EXPECT_EQ(status.EqualizerLevels[c], 255);
  EXPECT_EQ(status.LastNote[3], 49) << "Stop clears only the levels and the playing flag";

  EXPECT_EQ(NextTick(), "");
  // The count moves only now, since the player kept both earlier ticks to itself.
  EXPECT_EQ(otherTicks, 1);
}

TEST_F(PlayerTest, PassOnTicksKeepsThePreviousHookRunning) {
  int otherTicks = 0;
  machine.pc().ExchangeUserTickHook([&] { ++otherTicks; });
  HscBuilder builder(1);
  builder.Order({0}).Cell(0, 0, 0, 49, 0);
  Start(builder.Bytes(), /*passOnTicks=*/true);
  EXPECT_NE(NextTick(), "");
  NextTick();
  EXPECT_EQ(otherTicks, 2);
}

// Without the stop in between, the second Start would save the player's own hook as the previous
// one. Stop would then put that one back instead of the counter.
TEST_F(PlayerTest, StartWhilePlayingStopsFirstSoStopStillRestoresTheOriginalHook) {
  int otherTicks = 0;
  machine.pc().ExchangeUserTickHook([&] { ++otherTicks; });
  HscBuilder builder(1);
  builder.Order({0});
  Start(builder.Bytes(), /*passOnTicks=*/true);
  // Passing ticks on makes a doubled hook visible, as the counter would then run twice in one
  // tick.
  Start(builder.Bytes(), /*passOnTicks=*/true);
  NextTick();
  EXPECT_EQ(otherTicks, 1) << "the previous hook runs once a tick, not once per Start";
  player.Stop();
  NextTick();
  EXPECT_EQ(otherTicks, 2);
  EXPECT_EQ(TakeWrites(), "") << "nothing of the player is left on the hook";
}

TEST_F(PlayerTest, PolledPlayerLeavesTheTimerAloneAndPlaysOnPoll) {
  int otherTicks = 0;
  machine.pc().ExchangeUserTickHook([&] { ++otherTicks; });
  HscBuilder builder(1);
  builder.Order({0}).Cell(0, 0, 0, 49, 0);
  module = builder.Bytes();
  player.Start(module, /*polled=*/true, /*passOnTicks=*/false);
  TakeWrites();
  // The timer tick reaches the earlier hook and plays nothing; row 0 waits for the first Poll.
  EXPECT_EQ(NextTick(), "");
  EXPECT_EQ(otherTicks, 1);
  player.Poll();
  // The low byte is 6Bh and not 6Eh as with kLead, because this instrument has no fine-tune: 363 =
  // 16Bh.
  EXPECT_EQ(TakeWrites(), "B0=00 A0=6B B0=31");
  player.Stop();
  EXPECT_EQ(TakeWrites(), "B0=11 B1=00 B2=00 B3=00 B4=00 B5=00 B6=00 B7=00 B8=00 BD=00");
  player.Poll();
  // Writes pile up until they are taken, so the empty text covers the Poll after the Stop as well
  // as this tick.
  EXPECT_EQ(NextTick(), "");
  EXPECT_EQ(otherTicks, 2);
}

TEST_F(PlayerTest, AHookLeftBehindByAGonePlayerDoesNothing) {
  HscBuilder builder(1);
  builder.Order({0}).Cell(0, 1, 0, 49, 0);
  module = builder.Bytes();
  {
    // This player takes the tick and goes out of scope without a call to Stop. The machine and the
    // platform object belong to the fixture and live on, so the ticks below still arrive.
    MusicPlayer gone(playerPlatform);
    gone.Start(module, false, true);
  }
  // Clears what was written up to the end of that scope, leaving only the writes of the two ticks
  // to be seen.
  TakeWrites();
  EXPECT_EQ(NextTick(), "");
  EXPECT_EQ(NextTick(), "");
}

// Fade only makes the request. Without a tick in between, the status must stay the same to the
// byte and no register may be written.
TEST_F(PlayerTest, FadeAndGetStatusLeaveTheStatusAlone) {
  HscBuilder builder(1);
  builder.Order({0});
  Start(builder.Bytes());
  const Bytes40 before = AsBytes(Status());
  player.Fade();
  EXPECT_EQ(AsBytes(Status()), before);
  EXPECT_EQ(player.FadeStep(), 0) << "the fade starts with the next tick";
  EXPECT_EQ(TakeWrites(), "");
}

}  // namespace
}  // namespace music::testing
