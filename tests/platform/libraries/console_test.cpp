// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "platform/devices/memory_map.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/keys.h"

namespace platform {
namespace {

// The reference is bound before the constructor body runs, so Startup works on this machine's
// console. A test that changes the mode or the cell under the cursor has to call Startup again to
// have it taken up.
class ConsoleTest : public testing::MachineTest {
 protected:
  ConsoleTest() { console.Startup(); }
  Console& console = pc.console();
};

TEST_F(ConsoleTest, CursorIsSetAndReadBackInOneBasedPositions) {
  console.GotoXY(10, 3);
  EXPECT_EQ(console.WhereX(), 10);
  EXPECT_EQ(console.WhereY(), 3);
  // The BIOS counts columns from 0, so X = 10 is its column 9.
  EXPECT_EQ(pc.bios().GetCursorPosition().column, 9);
  // Positions outside the window are ignored.
  for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 26}, {1, 0}}) {
    console.GotoXY(x, y);
    EXPECT_EQ(console.WhereX(), 10);
    EXPECT_EQ(console.WhereY(), 3);
  }
}

TEST_F(ConsoleTest, TextColourKeepsTheBackgroundAndBlinksAboveFifteen) {
  struct Case {
    int colour;
    std::uint8_t attribute;
  };
  pc.WriteByte(memory::kTextSegment, 1, 0x17);  // blue background under the cursor at start-up
  console.Startup();
  // The low four bits give the foreground, 0x80 is blink and the background 0x10 stays. Colour 16
  // has foreground 0 plus blink, hence 0x90. 260 is cut to a byte first, giving 4, so it does not
  // blink although it is above 15.
  for (const Case& c : {Case{7, 0x17}, Case{15, 0x1F}, Case{16, 0x90}, Case{31, 0x9F},
                        Case{0x8E, 0x9E}, Case{256 + 4, 0x14}}) {
    console.TextColor(c.colour);
    EXPECT_EQ(console.TextAttr(), c.attribute) << "colour " << c.colour;
  }
}

TEST_F(ConsoleTest, StartupTakesTheAttributeUnderTheCursorWithoutBlink) {
  // Offset 1 is the attribute of the top left cell. 0xCE without the blink bit 0x80 is 0x4E.
  pc.WriteByte(memory::kTextSegment, 1, 0xCE);
  console.Startup();
  EXPECT_EQ(console.NormAttr(), 0x4E);
  EXPECT_EQ(console.TextAttr(), 0x4E);
}

TEST_F(ConsoleTest, StartupInAGraphicsModeSetsTextModeFirst) {
  pc.bios().SetVideoMode(0x13);
  console.Startup();
  EXPECT_EQ(machine.Mode(), VideoMode::kText80x25);
}

TEST_F(ConsoleTest, WritingWrapsPastColumnEightyAndScrollsBelowRowTwentyFive) {
  for (bool direct : {true, false}) {
    pc.bios().SetVideoMode(0x03);
    console.SetDirectVideo(direct);
    // Has to follow the mode set, which clears the screen. The mark in row 1 proves later that the
    // whole screen scrolled.
    pc.WriteByte(memory::kTextSegment, 0, 'T');
    console.GotoXY(79, 25);
    console.TextColor(14);
    // "a" and "b" fill columns 79 and 80 of row 25. "c" then needs a new row, so the screen
    // scrolls, "ab" ends up in row 24 and "c" stands in column 1 of row 25.
    console.Write("abc");
    EXPECT_EQ(RowText(24, 79, 80), "ab") << direct;
    EXPECT_EQ(TextAttr(79, 24), 0x0E);
    EXPECT_EQ(RowText(25, 1, 1), "c");
    EXPECT_EQ(console.WhereX(), 2);
    EXPECT_EQ(console.WhereY(), 25);
    EXPECT_EQ(TextChar(1, 1), ' ');  // row 1 scrolled away
  }
}

TEST_F(ConsoleTest, ControlCodesActAsBellBackspaceReturnAndLineFeed) {
  console.GotoXY(5, 2);
  // The literal is split because "\x07c" would be read as one hexadecimal escape. "c" overwrites
  // "b" in column 6 after the backspace, "d" lands in column 1 after the return, and the line feed
  // keeps column 2.
  console.Write(
      "ab\b\x07"
      "c\rd\n");
  EXPECT_EQ(RowText(2, 1, 6), "d   ac");
  EXPECT_EQ(console.WhereX(), 2);
  EXPECT_EQ(console.WhereY(), 3);
  console.GotoXY(40, 25);
  console.WriteLine();
  EXPECT_EQ(console.WhereX(), 1);
  EXPECT_EQ(console.WhereY(), 25);
  EXPECT_EQ(RowText(1, 1, 6), "d   ac");  // the screen went up one row
}

TEST_F(ConsoleTest, TheDirectAndTheBiosWayShowTheSame) {
  console.GotoXY(3, 4);
  console.Write("Hi");
  // A copy is needed, since the mode set below clears the text memory it is taken from.
  const std::vector<std::uint8_t> direct(machine.TextMemory().begin(), machine.TextMemory().end());
  pc.bios().SetVideoMode(0x03);
  console.SetDirectVideo(false);
  console.GotoXY(3, 4);
  console.Write("Hi");
  EXPECT_TRUE(std::equal(direct.begin(), direct.end(), machine.TextMemory().begin()));
}

TEST_F(ConsoleTest, TextModeReturnsTheServiceToItsDefaults) {
  console.SetDirectVideo(false);
  console.TextColor(12);
  console.TextMode();
  EXPECT_TRUE(console.DirectVideo());
  EXPECT_EQ(console.TextAttr(), console.NormAttr());
}

TEST_F(ConsoleTest, CtrlBreakEndsTheProcessAtTheNextWriteOnlyWhenChecked) {
  testsupport::PressCtrlBreak(machine);
  console.SetCheckBreak(false);
  EXPECT_NO_THROW(console.Write('x'));

  console.SetCheckBreak(true);
  // Pressed again with checking on, so the exit does not depend on what the unchecked write did
  // with the first break.
  testsupport::PressCtrlBreak(machine);
  EXPECT_TRUE(console.KeyPressed());  // the BIOS put a zero word in the ring
  try {
    console.Write('y');
    FAIL() << "no exit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 255);
  }
}

TEST_F(ConsoleTest, AKeyTestNeverWaitsWhetherOrNotAKeyIsThere) {
  testsupport::Press(machine, {keys::kSpace});
  const Nanos before = machine.Now();
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(machine.Now(), before);
  // Nor while none is there: only a stated wait moves time on.
  console.ReadKey();
  // The key is due a second ahead, so the tests below find nothing until AwaitChange moves time to
  // it.
  machine.ScheduleKeyPress(before + kNanosPerSecond, ScanCode{0x1E});  // A
  EXPECT_FALSE(console.KeyPressed());
  EXPECT_FALSE(console.KeyPressed());
  EXPECT_EQ(machine.Now(), before);
  while (!console.KeyPressed()) pc.AwaitChange(PolledSource::kKeyboardRing);
  EXPECT_EQ(machine.Now(), before + kNanosPerSecond);
}

TEST_F(ConsoleTest, AnExtendedKeyReadsAsZeroThenItsScanCode) {
  // Two keys take three reads, because only the extended one yields a leading zero.
  testsupport::Press(machine, {ScanCode{0x48, true}, ScanCode{0x1E}});  // cursor up, A
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(console.ReadKey(), 0);
  EXPECT_TRUE(console.KeyPressed());  // the second code is pending
  EXPECT_EQ(console.ReadKey(), 0x48);
  EXPECT_EQ(console.ReadKey(), 'a');
  EXPECT_FALSE(console.KeyPressed());
}

}  // namespace
}  // namespace platform
