// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/bios_data_area.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "tests/platform/machine_fixture.h"

namespace platform {
namespace {

using testing::MachineTest;

// --- Modes -------------------------------------------------------------------

TEST_F(MachineTest, ModeSetsClearTheScreenAndLoadTheDefaultColours) {
  // The X has to be gone when text mode returns below, where cell 0 must read as a space with
  // attribute 07h.
  pc.WriteByte(memory::kTextSegment, 0, 'X');
  pc.bios().SetVideoMode(0x13);
  EXPECT_EQ(machine.Mode(), VideoMode::kGraphics320x200);
  EXPECT_EQ(pc.ReadByte(memory::kBiosDataSegment, memory::kBdaVideoMode), 0x13);
  pc.WriteByte(memory::kGraphicsSegment, 5 * 320 + 7, 42);
  // The table is bound once and read again after the second mode set, so it must show the live
  // DAC: entry 20 is grey 14 in mode 13h, then 42, 21, 0 in text mode.
  const auto& dac = machine.dac().Table();
  // Entry 15 is white, 16 to 31 a grey ramp, 32 pure blue.
  EXPECT_EQ(dac[15 * 3], 63);
  EXPECT_EQ(dac[31 * 3], 63);
  EXPECT_EQ(dac[20 * 3], 14);
  EXPECT_EQ((std::vector<int>{dac[32 * 3], dac[32 * 3 + 1], dac[32 * 3 + 2]}),
            (std::vector<int>{0, 0, 63}));

  pc.bios().SetVideoMode(0x03);
  EXPECT_EQ(machine.Mode(), VideoMode::kText80x25);
  EXPECT_EQ(machine.TextMemory()[0], ' ');
  EXPECT_EQ(machine.TextMemory()[1], 0x07);
  // The brown of the text colours is DAC entry 14h.
  EXPECT_EQ((std::vector<int>{dac[0x14 * 3], dac[0x14 * 3 + 1], dac[0x14 * 3 + 2]}),
            (std::vector<int>{42, 21, 0}));
}

TEST_F(MachineTest, SwitchOnLeavesTheBiosDataOfTextModeThree) {
  EXPECT_EQ(pc.bios().GetVideoMode(), 0x03);
  EXPECT_EQ(pc.ReadWord(memory::kBiosDataSegment, memory::kBdaScreenColumns), 80);
  EXPECT_EQ(machine.Mode(), VideoMode::kText80x25);
}

TEST_F(MachineTest, CursorShapeAndPositionReachTheCrtController) {
  pc.bios().SetCursorShape(0x20, 0x00);
  EXPECT_EQ(machine.CrtcRegister(ports::kCrtcCursorStart), 0x20);
  pc.bios().SetCursorPosition({3, 10});
  // 3 * 80 + 10 is 250, which still fits in one byte, so the low location register alone holds the
  // whole position.
  EXPECT_EQ(machine.CrtcRegister(ports::kCrtcCursorLocationLow), 3 * 80 + 10);
  const CursorPosition back = pc.bios().GetCursorPosition();
  EXPECT_EQ(back.row, 3);
  EXPECT_EQ(back.column, 10);
}

TEST_F(MachineTest, ScrollUpMovesRowsAndBlanksWithTheAttribute) {
  auto text = machine.TextMemory();
  pc.WriteByte(memory::kTextSegment, (1 * 80 + 0) * 2, 'B');
  pc.WriteByte(memory::kTextSegment, (24 * 80 + 0) * 2, 'Z');
  // Row 1 moves to row 0 and row 24 to row 23; the row freed at the bottom gets spaces in
  // attribute 1Eh.
  pc.bios().ScrollUp(1, 0x1E, 0, 0, 24, 79);
  EXPECT_EQ(text[0], 'B');
  EXPECT_EQ(text[(23 * 80) * 2], 'Z');
  EXPECT_EQ(text[(24 * 80) * 2], ' ');
  EXPECT_EQ(text[(24 * 80) * 2 + 1], 0x1E);
  // A count of 0 blanks the whole window instead of moving it by nothing.
  pc.bios().ScrollUp(0, 0x07, 0, 0, 24, 79);
  EXPECT_EQ(text[0], ' ');
}

TEST(PitTiming, TicksRunAtTheTimerRateWithoutDrift) {
  // 1,193,182 / 65,536 Hz: an hour holds 65,543 whole ticks.
  EXPECT_LT(PitTickTime(65543), 3600 * kNanosPerSecond);
  EXPECT_GT(PitTickTime(65544), 3600 * kNanosPerSecond);
  // 1,193,182 ticks last exactly 65,536 seconds, so a tick length rounded to whole nanoseconds and
  // then multiplied would miss this.
  EXPECT_EQ(PitTickTime(1193182), 65536 * kNanosPerSecond);
}

TEST_F(MachineTest, UserTickHookRunsAfterTheBiosCountOnEveryTick) {
  std::vector<std::uint16_t> seen;
  pc.ExchangeUserTickHook([&] {
    seen.push_back(static_cast<std::uint16_t>(machine.BiosData()[memory::kBdaTickCount]));
  });
  machine.AdvanceTo(PitTickTime(3));
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{1, 2, 3}));
  // The hook holds a reference to the local vector, while the fixture's machine outlives this
  // body, so an empty hook takes its place here.
  auto previous = pc.ExchangeUserTickHook({});
  EXPECT_TRUE(static_cast<bool>(previous));
}

TEST_F(MachineTest, BiosWaitTakesExactlyTheMicrosecondsAsked) {
  EXPECT_TRUE(pc.bios().Wait(65535u * 1000u));
  EXPECT_EQ(machine.Now(), 65535LL * kNanosPerMillisecond);
}

TEST(MachineBound, ARunPastItsBoundEndsWithADiagnostic) {
  VirtualClock clock;
  MachineConfig config;
  config.timeLimit = kNanosPerSecond;
  Machine machine(clock, config);
  // No key is ever pressed, so the read can end only by the time limit, with the clock exactly on
  // it.
  EXPECT_THROW(machine.pc().bios().ReadKeystroke(), MachineStop);
  EXPECT_EQ(machine.Now(), kNanosPerSecond);
}

}  // namespace
}  // namespace platform
