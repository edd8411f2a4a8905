// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard as the PC has it: make and break codes into the interrupt 09h
// handler, keystroke words out of the ring, the shift state in the data area.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios/bios_data_area.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "tests/platform/machine_fixture.h"
#include "tests/support/keys.h"

namespace platform {
namespace {

using testing::MachineTest;
using testsupport::Press;

// A plain code and one that follows the prefix byte E0h. The same number can mean two keys: 48h is
// the keypad's 8 as Key and the separate cursor Up as Grey.
constexpr ScanCode Key(std::uint8_t code) { return {code}; }
constexpr ScanCode Grey(std::uint8_t code) { return {code, true}; }

// Every word the ring holds, taken out.
std::vector<std::uint16_t> TakeRing(Machine& machine) {
  std::vector<std::uint16_t> words;
  // The peek has to come first, because reading from an empty ring waits for a keystroke instead
  // of returning. Since the words are taken out, a second call in the same test sees just what was
  // typed after the first.
  while (machine.pc().bios().PeekKeystroke())
    words.push_back(machine.pc().bios().ReadKeystroke().Word());
  return words;
}

// Gives the words as text, so that a failed comparison shows scan codes and characters in hex. An
// empty ring reads "none", which keeps it apart from the word 0000 that Ctrl+Break enters.
std::string Hex(const std::vector<std::uint16_t>& words) {
  std::string text;
  for (const std::uint16_t word : words) {
    // The longest piece is a space, four digits and the closing zero, six bytes in all.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s%04X", text.empty() ? "" : " ", word);
    text += hex;
  }
  return text.empty() ? "none" : text;
}

// --- The words of the keys ---------------------------------------------------

struct Held {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsLock = false;
  bool numLock = false;
  // The right-hand Shift, Ctrl and Alt in place of the left ones.
  bool right = false;
};

// The designated initializers must name the members in the order Held declares them, so reordering
// that struct stops these constants from compiling.
constexpr Held kNone{};
constexpr Held kShift{.shift = true};
constexpr Held kCtrl{.ctrl = true};
constexpr Held kAlt{.alt = true};
constexpr Held kCaps{.capsLock = true};
constexpr Held kCapsShift{.shift = true, .capsLock = true};
constexpr Held kNum{.numLock = true};
constexpr Held kNumShift{.shift = true, .numLock = true};
constexpr Held kCtrlAlt{.ctrl = true, .alt = true};

// One key pressed under one shift state. As word 0 stands for no keystroke here, the table cannot
// express a key that really enters 0000; Ctrl+Break, which does, has its own test.
struct WordCase {
  ScanCode key;
  Held held;
  std::uint16_t word;  // scan code high, character low; 0: no keystroke
  const char* what;
};

// The words the window's and the page's keys made when each host had a table
// of its own; the PC's one table makes them all.
const WordCase kWordCases[] = {
    // Letters by their row, with Shift, Caps Lock, Ctrl, Alt.
    {Key(0x1E), kNone, 0x1E61, "a"},
    {Key(0x1E), kShift, 0x1E41, "A"},
    {Key(0x1E), kCaps, 0x1E41, "Caps Lock A"},
    {Key(0x1E), kCapsShift, 0x1E61, "Caps Lock and Shift: a"},
    {Key(0x1E), kCtrl, 0x1E01, "Ctrl+A"},
    {Key(0x1E), kAlt, 0x1E00, "Alt+A"},
    {Key(0x2C), kNone, 0x2C7A, "z"},
    {Key(0x2C), kCaps, 0x2C5A, "Caps Lock Z"},
    {Key(0x10), kNone, 0x1071, "q"},
    {Key(0x10), kShift, 0x1051, "Q"},
    {Key(0x32), kCtrl, 0x320D, "Ctrl+M"},
    {Key(0x32), kCapsShift, 0x326D, "Caps Lock and Shift: m"},
    {Key(0x2E), kCtrl, 0x2E03, "Ctrl+C"},
    {Key(0x2D), kAlt, 0x2D00, "Alt+X"},
    {Key(0x2E), kCtrlAlt, 0x2E00, "Alt wins over Ctrl"},
    {Key(0x1E), {.shift = true, .right = true}, 0x1E41, "right Shift A"},
    {Key(0x2E), {.ctrl = true, .right = true}, 0x2E03, "right Ctrl+C"},
    {Key(0x2D), {.alt = true, .right = true}, 0x2D00, "right Alt (AltGr)+X"},
    // Digits and punctuation of the US layout.
    {Key(0x02), kNone, 0x0231, "1"},
    {Key(0x02), kShift, 0x0221, "!"},
    {Key(0x02), kCaps, 0x0231, "Caps Lock leaves digits alone"},
    {Key(0x03), kShift, 0x0340, "@"},
    {Key(0x03), kCtrl, 0x0300, "Ctrl+2 is NUL"},
    {Key(0x07), kCtrl, 0x071E, "Ctrl+6"},
    {Key(0x0B), kAlt, 0x8100, "Alt+0"},
    {Key(0x0D), kAlt, 0x8300, "Alt+="},
    {Key(0x0C), kShift, 0x0C5F, "_"},
    {Key(0x27), kShift, 0x273A, ":"},
    {Key(0x28), kShift, 0x2822, "\""},
    {Key(0x29), kNone, 0x2960, "`"},
    {Key(0x2B), kCtrl, 0x2B1C, "Ctrl+\\"},
    {Key(0x35), kShift, 0x353F, "?"},
    {Key(0x56), kShift, 0x567C, "the 102-key keyboard's |"},
    // Control keys.
    {Key(0x01), kNone, 0x011B, "Esc"},
    {Key(0x0E), kNone, 0x0E08, "Backspace"},
    {Key(0x0E), kCtrl, 0x0E7F, "Ctrl+Backspace"},
    {Key(0x0F), kShift, 0x0F00, "Shift+Tab"},
    {Key(0x1C), kNone, 0x1C0D, "Enter"},
    {Key(0x1C), kCtrl, 0x1C0A, "Ctrl+Enter"},
    {Key(0x39), kNone, 0x3920, "Space"},
    {Key(0x39), kAlt, 0x3920, "Alt+Space"},
    // Function keys: character 0.
    {Key(0x3B), kNone, 0x3B00, "F1"},
    {Key(0x44), kNone, 0x4400, "F10"},
    {Key(0x3B), kShift, 0x5400, "Shift+F1"},
    {Key(0x44), kCtrl, 0x6700, "Ctrl+F10"},
    {Key(0x3C), kAlt, 0x6900, "Alt+F2"},
    {Key(0x44), kAlt, 0x7100, "Alt+F10"},
    {Key(0x57), kNone, 0, "F11 exists only for the 101-key functions"},
    {Key(0x58), kNone, 0, "F12 exists only for the 101-key functions"},
    // The grey keys after E0h: the keypad's cursor codes whatever Num Lock
    // and Shift say.
    {Grey(0x48), kNone, 0x4800, "grey Up"},
    {Grey(0x48), kNum, 0x4800, "grey Up ignores Num Lock"},
    {Grey(0x48), kShift, 0x4800, "grey Up ignores Shift"},
    {Grey(0x47), kCtrl, 0x7700, "Ctrl+Home"},
    {Grey(0x49), kCtrl, 0x8400, "Ctrl+PgUp"},
    {Grey(0x4D), kCtrl, 0x7400, "Ctrl+Right"},
    {Grey(0x53), kNone, 0x5300, "Delete"},
    {Grey(0x48), kAlt, 0, "Alt+Up is a 101-key code"},
    {Grey(0x1C), kNone, 0x1C0D, "keypad Enter is Enter"},
    {Grey(0x1C), kCtrl, 0x1C0A, "Ctrl+keypad Enter"},
    {Grey(0x35), kNone, 0x352F, "keypad / is /"},
    // The keypad: Num Lock, reversed by Shift.
    {Key(0x48), kNone, 0x4800, "keypad 8 without Num Lock"},
    {Key(0x48), kNum, 0x4838, "keypad 8 with Num Lock"},
    {Key(0x48), kNumShift, 0x4800, "Shift reverses Num Lock"},
    {Key(0x48), kShift, 0x4838, "Shift alone gives the digit"},
    {Key(0x47), kNum, 0x4737, "keypad 7 with Num Lock"},
    {Key(0x47), kNone, 0x4700, "keypad Home"},
    {Key(0x47), kNumShift, 0x4700, "keypad Home with Num Lock and Shift"},
    {Key(0x4C), kNone, 0, "keypad 5 has no cursor meaning"},
    {Key(0x4C), kNum, 0x4C35, "keypad 5 with Num Lock"},
    {Key(0x47), kCtrl, 0x7700, "Ctrl+keypad Home"},
    {Key(0x4B), kCtrl, 0x7300, "Ctrl+keypad Left"},
    {Key(0x52), kNum, 0x5230, "keypad 0"},
    {Key(0x53), kNone, 0x5300, "keypad Del"},
    {Key(0x53), kNum, 0x532E, "keypad ."},
    {Key(0x53), kCtrl, 0, "Ctrl+keypad Del"},
    {Key(0x37), kNone, 0x372A, "keypad *"},
    {Key(0x4A), kShift, 0x4A2D, "keypad -"},
    {Key(0x4E), kNone, 0x4E2B, "keypad +"},
    // Modifiers and locks alone type nothing.
    {keys::kLeftShift, kShift, 0, "Shift alone"},
    {keys::kLeftAlt, kAlt, 0, "Alt alone"},
    {keys::kRightCtrl, kNone, 0, "right Ctrl alone"},
    {keys::kCapsLock, kNone, 0, "Caps Lock"},
    {keys::kNumLock, kNone, 0, "Num Lock"},
    {keys::kBreak, kNone, 0, "Pause without Ctrl"},
    {Grey(0x5B), kNone, 0, "an E0 code the table has not"},
    {Key(0x59), kNone, 0, "a code past the table"},
};

TEST(KeyboardInterrupt, EntersTheWordOfEveryKeyByTheShiftState) {
  for (const WordCase& c : kWordCases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new machine, since locks, held modifiers and words left in the ring would
    // otherwise carry over into the next one.
    VirtualClock clock;
    Machine machine(clock, {});
    std::vector<ScanCode> modifiers;
    if (c.held.shift) modifiers.push_back(c.held.right ? keys::kRightShift : keys::kLeftShift);
    if (c.held.ctrl) modifiers.push_back(c.held.right ? keys::kRightCtrl : keys::kLeftCtrl);
    if (c.held.alt) modifiers.push_back(c.held.right ? keys::kRightAlt : keys::kLeftAlt);
    // The locks are toggles, so they are pressed and then left alone, and they go in before the
    // modifiers so that no Ctrl or Alt is down while they change.
    if (c.held.capsLock) Press(machine, {keys::kCapsLock});
    if (c.held.numLock) Press(machine, {keys::kNumLock});
    // Just the make codes go in here. The modifiers stay down while the key is pressed and are not
    // let go before the ring is read.
    for (const ScanCode modifier : modifiers) machine.EnterScanCode(modifier);
    Press(machine, {c.key});
    // The whole ring is compared, so a stray word from a modifier, a lock or a break code fails
    // the case as surely as a wrong word does.
    EXPECT_EQ(Hex(TakeRing(machine)),
              Hex(c.word == 0 ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{c.word}));
  }
}

TEST_F(MachineTest, AKeyHeldDownRepeatsItsKeystrokeAndItsBreakTypesNothing) {
  // Make codes without a break between them are what a keyboard sends while a key is held, and
  // each one enters its word again.
  for (int i = 0; i < 3; ++i) machine.EnterScanCode(Key(0x1E));
  machine.EnterScanCode(Key(0x1E).Break());
  EXPECT_EQ(Hex(TakeRing(machine)), "1E61 1E61 1E61");
}

// --- The shift state in the data area ---------------------------------------

TEST_F(MachineTest, ShiftCtrlAltAndTheLocksAreKeptInTheDataArea) {
  // The three state bytes as they should read right after the code has been handled. The first has
  // one bit for Ctrl and one for Alt whichever side is down; the other two tell left from right.
  struct Step {
    ScanCode code;
    std::uint8_t shift;  // 0040:0017
    std::uint8_t held;   // 0040:0018
    std::uint8_t right;  // 0040:0096, right Ctrl and Alt
    const char* what;
  };
  // The steps run on one machine and build on each other, so a row cannot be moved or dropped by
  // itself. For instance, the three locks add up to 40h + 20h + 10h = 70h, and the second press of
  // Caps Lock takes 40h away and leaves 30h.
  const Step steps[] = {
      {keys::kLeftShift, 0x02, 0x00, 0x00, "left Shift down"},
      {keys::kRightShift, 0x03, 0x00, 0x00, "right Shift down too"},
      {keys::kLeftShift.Break(), 0x01, 0x00, 0x00, "left Shift up"},
      {keys::kRightShift.Break(), 0x00, 0x00, 0x00, "right Shift up"},
      {keys::kLeftCtrl, 0x04, 0x01, 0x00, "left Ctrl down"},
      {keys::kRightCtrl, 0x04, 0x01, 0x04, "right Ctrl down too"},
      {keys::kLeftCtrl.Break(), 0x04, 0x00, 0x04, "left Ctrl up: Ctrl still held"},
      {keys::kRightCtrl.Break(), 0x00, 0x00, 0x00, "right Ctrl up"},
      {keys::kRightAlt, 0x08, 0x00, 0x08, "right Alt down"},
      {keys::kLeftAlt, 0x08, 0x02, 0x08, "left Alt down too"},
      {keys::kRightAlt.Break(), 0x08, 0x02, 0x00, "right Alt up: Alt still held"},
      {keys::kLeftAlt.Break(), 0x00, 0x00, 0x00, "left Alt up"},
      {keys::kCapsLock, 0x40, 0x40, 0x00, "Caps Lock down: on"},
      {keys::kCapsLock, 0x40, 0x40, 0x00, "Caps Lock repeating: stays on"},
      {keys::kCapsLock.Break(), 0x40, 0x00, 0x00, "Caps Lock up"},
      {keys::kNumLock, 0x60, 0x20, 0x00, "Num Lock down: on"},
      {keys::kNumLock.Break(), 0x60, 0x00, 0x00, "Num Lock up"},
      {keys::kScrollLock, 0x70, 0x10, 0x00, "Scroll Lock down: on"},
      {keys::kScrollLock.Break(), 0x70, 0x00, 0x00, "Scroll Lock up"},
      {keys::kCapsLock, 0x30, 0x40, 0x00, "Caps Lock again: off"},
      {keys::kCapsLock.Break(), 0x30, 0x00, 0x00, "Caps Lock up"},
      {Grey(0x2A), 0x30, 0x00, 0x00, "E0 2A, the 101-key keyboard's own Shift, is none"},
  };
  // Taken once before the loop and read after each step, so it has to be a view of the machine's
  // memory and not a snapshot.
  const auto bda = machine.BiosData();
  // The same byte also holds the enhanced-keyboard bit and the E0 bit, so the comparison masks out
  // all but the right-hand Ctrl and Alt.
  constexpr std::uint8_t kRightKeys = memory::kFlags3RightCtrl | memory::kFlags3RightAlt;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    machine.EnterScanCode(step.code);
    EXPECT_EQ(bda[memory::kBdaShiftFlags], step.shift);
    EXPECT_EQ(bda[memory::kBdaKeysHeld], step.held);
    EXPECT_EQ(bda[memory::kBdaKeyboardFlags3] & kRightKeys, step.right);
  }
  // The locks do what they say: Caps Lock is off again, Num Lock still on.
  Press(machine, {Key(0x1E), Key(0x48)});
  EXPECT_EQ(Hex(TakeRing(machine)), "1E61 4838");
}

TEST_F(MachineTest, ThePrefixE0IsNotedUntilTheCodeAfterIt) {
  const auto bda = machine.BiosData();
  // This bit is set before any key has arrived. The checks on the E0 bit below mask it out for
  // that reason.
  EXPECT_EQ(bda[memory::kBdaKeyboardFlags3] & memory::kFlags3EnhancedKeyboard,
            memory::kFlags3EnhancedKeyboard);
  machine.EnterScanCode(Grey(0x48));
  // Entering a grey key delivers the prefix and the code after it, so by now the note has been
  // used and must be cleared. Left set, it would turn the next plain code into a grey one.
  EXPECT_EQ(bda[memory::kBdaKeyboardFlags3] & memory::kFlags3LastWasE0, 0);
  // The keypad's 8 after the grey Up is the keypad's.
  machine.EnterScanCode(Key(0x48));
  EXPECT_EQ(Hex(TakeRing(machine)), "4800 4800");
  // With Num Lock off both keys give 4800. Turning it on tells them apart: the keypad's 8 becomes
  // the digit, 4838, and the grey Up stays 4800.
  Press(machine, {keys::kNumLock, Key(0x48), Grey(0x48)});
  EXPECT_EQ(Hex(TakeRing(machine)), "4838 4800");
}

TEST_F(MachineTest, AProgramReadsTheLastByteTheKeyboardSentAtPort60h) {
  machine.EnterScanCode(Grey(0x48));
  // The prefix E0h went through the port first, so what remains to be read is the code itself.
  EXPECT_EQ(pc.In(ports::kKeyboardData), 0x48);
  machine.EnterScanCode(Grey(0x48).Break());
  // A break code is the make code with the top bit set: 48h + 80h = C8h.
  EXPECT_EQ(pc.In(ports::kKeyboardData), 0xC8);
  // Reading takes nothing away, and a write does not change it.
  pc.Out(ports::kKeyboardData, 0xFF);
  EXPECT_EQ(pc.In(ports::kKeyboardData), 0xC8);
}

// --- Alt with the keypad's digits --------------------------------------------

TEST(KeyboardInterrupt, AltWithKeypadDigitsTypesTheCharacterOfThatCode) {
  // The codes are entered one by one as listed, with no breaks added, because the result depends
  // on when Alt goes down and up in relation to the digits.
  struct AltCase {
    std::vector<ScanCode> codes;
    const char* typed;
    const char* what;
  };
  // The names give the digit printed on the key, not its scan code: the codes follow the keypad's
  // layout, so 1 is 4Fh and 0 is 52h.
  const ScanCode kp0 = Key(0x52), kp1 = Key(0x4F), kp3 = Key(0x51), kp5 = Key(0x4C),
                 kp6 = Key(0x4D);
  const ScanCode lAlt = keys::kLeftAlt, rAlt = keys::kRightAlt;
  // Each digit makes the code ten times itself plus the digit, kept in one byte, and letting go of
  // Alt types it. So 1, 3, 0 goes 1, 13, 130, which is 82h; 3, 0, 0 reaches 300 - 256 = 44, which
  // is 2Ch; and 6, 5 gives 65, which is 41h. A code of 0 types nothing, so it cannot be told from
  // no digits at all.
  const AltCase cases[] = {
      {{lAlt, kp1, kp1.Break(), kp3, kp3.Break(), kp0, kp0.Break(), lAlt.Break()},
       "0082",
       "130: scan code 0 and the character, when Alt is let go"},
      {{lAlt, kp1, kp3, kp0}, "none", "nothing while Alt is held"},
      {{lAlt, kp3, kp0, kp0, lAlt.Break()}, "002C", "300 wraps at 256"},
      {{lAlt, kp0, lAlt.Break()}, "none", "0 types nothing"},
      {{lAlt, lAlt.Break()}, "none", "Alt alone types nothing"},
      {{lAlt, kp6, lAlt.Break(), lAlt, lAlt.Break()}, "0006", "only once"},
      {{rAlt, kp6, kp5, rAlt.Break()}, "0041", "with the right Alt"},
      {{keys::kNumLock, lAlt, kp6, kp5, lAlt.Break()}, "0041", "whatever Num Lock says"},
      {{lAlt, lAlt, kp6, lAlt, kp5, lAlt.Break()}, "0041", "Alt's own repeats go on"},
      {{lAlt, kp6, Key(0x2D), lAlt.Break()}, "2D00", "another key breaks the code off"},
      {{lAlt, kp6, keys::kLeftShift, kp5, lAlt.Break()}, "0005", "Shift starts it again"},
      {{lAlt, Grey(0x4D), lAlt.Break()}, "none", "the grey cursor keys are not digits"},
      {{lAlt, Key(0x4E), lAlt.Break()}, "none", "keypad + is not a digit"},
      {{kp6, lAlt, lAlt.Break()}, "4D00", "without Alt the keypad is the keypad"},
  };
  for (const AltCase& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualClock clock;
    Machine machine(clock, {});
    for (const ScanCode code : c.codes) machine.EnterScanCode(code);
    EXPECT_EQ(Hex(TakeRing(machine)), c.typed);
  }
}

TEST_F(MachineTest, TheCodeBeingTypedIsInTheWorkByte) {
  // Alt goes in as a bare make code, so that it is still held when the work byte is looked at.
  machine.EnterScanCode(keys::kLeftAlt);
  Press(machine, {Key(0x4F), Key(0x50)});  // 1, 2
  // The running value after 1 and 2 is 1 * 10 + 2 = 12, held as a plain number in the data area
  // where a program can see it.
  EXPECT_EQ(machine.BiosData()[memory::kBdaAltKeypadCode], 12);
  machine.EnterScanCode(keys::kLeftAlt.Break());
  // Letting go of Alt has to clear the byte as well as type it; a leftover 12 would be typed again
  // by the next press of Alt alone.
  EXPECT_EQ(machine.BiosData()[memory::kBdaAltKeypadCode], 0);
  EXPECT_EQ(Hex(TakeRing(machine)), "000C");
}

// --- Ctrl+Break --------------------------------------------------------------

TEST(KeyboardInterrupt, CtrlWithBreakOrScrollLockIsCtrlBreak) {
  // What isBreak stands for is checked in three places at once: the hook's count, the flag byte
  // and the word in the ring.
  struct BreakCase {
    std::vector<ScanCode> codes;
    bool isBreak;
    std::uint8_t shift;  // 0040:0017 after it
    const char* what;
  };
  const BreakCase cases[] = {
      {{keys::kLeftCtrl, keys::kBreak, keys::kBreak.Break()}, true, 0x04, "Ctrl+Pause"},
      {{keys::kRightCtrl, keys::kBreak}, true, 0x04, "right Ctrl+Pause"},
      {{keys::kLeftCtrl, keys::kScrollLock, keys::kScrollLock.Break()},
       true,
       0x04,
       "Ctrl+Scroll Lock, as on the older keyboards: the lock stays off"},
      {{keys::kBreak, keys::kBreak.Break()}, false, 0x00, "Pause alone"},
      {{keys::kScrollLock, keys::kScrollLock.Break()}, false, 0x10, "Scroll Lock alone"},
      {{keys::kLeftCtrl, keys::kLeftCtrl.Break(), keys::kBreak}, false, 0x00, "Ctrl let go"},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualClock clock;
    Machine machine(clock, {});
    int hooked = 0;
    // The hook counts its calls instead of noting that it ran, so a second call on the key's break
    // code would fail the case too.
    machine.pc().bios().SetBreakHook([&] { ++hooked; });
    for (const ScanCode code : c.codes) machine.EnterScanCode(code);
    EXPECT_EQ(hooked, c.isBreak ? 1 : 0);
    EXPECT_EQ(machine.BiosData()[memory::kBdaBreakFlag], c.isBreak ? 0x80 : 0x00);
    // Ctrl+Break enters a word of its own, 0000, which a program waiting for a key would receive.
    // Pause alone and Scroll Lock alone enter nothing.
    EXPECT_EQ(Hex(TakeRing(machine)), c.isBreak ? "0000" : "none");
    // 04h is Ctrl still held down. In the Ctrl+Scroll Lock case the lock's bit 10h must be
    // missing, while Scroll Lock alone does set it.
    EXPECT_EQ(machine.BiosData()[memory::kBdaShiftFlags], c.shift);
  }
}

TEST_F(MachineTest, CtrlBreakWithAFullRingStillSetsTheFlagAndCallsTheHook) {
  // Fifteen keys fill the ring, so the 0000 of Ctrl+Break finds no room.
  for (int i = 0; i < 15; ++i) Press(machine, {Key(0x1E)});
  int hooked = 0;
  machine.pc().bios().SetBreakHook([&] { ++hooked; });
  testsupport::PressCtrlBreak(machine);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(machine.BiosData()[memory::kBdaBreakFlag], 0x80);
  // The word is dropped and the fifteen keys stay as they were. The flag and the hook therefore
  // must not depend on the word having been stored.
  EXPECT_EQ(TakeRing(machine), std::vector<std::uint16_t>(15, 0x1E61));
}

// --- The ring ------------------------------------------------------------------

TEST_F(MachineTest, KeyboardRingHoldsFifteenKeysAndDropsTheSixteenth) {
  // q w e r t y u i o p, a s d f g, h
  for (int code : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                   0x21, 0x22, 0x23}) {
    Press(machine, {Key(static_cast<std::uint8_t>(code))});
  }
  // The tail is read from the data area, where programs look for it, and not through a keyboard
  // service.
  const std::uint16_t tail =
      machine.pc().ReadWord(memory::kBiosDataSegment, memory::kBdaKeyboardTail);
  // The ring has sixteen slots of two bytes but holds fifteen words: one slot stays free, since
  // equal head and tail mean an empty ring. With the head at the start, the tail stops at the last
  // slot, 30 bytes on, and the sixteenth key, h, is lost.
  EXPECT_EQ(tail, memory::kBdaKeyboardRingStart + 15 * 2);
  std::string typed;
  // The character is the low byte of the word; the scan code above it is cut off.
  for (const std::uint16_t word : TakeRing(machine)) typed += static_cast<char>(word & 0xFF);
  EXPECT_EQ(typed, "qwertyuiopasdfg");
  // The ring wraps: head and tail go round past the end.
  Press(machine, {Key(0x2C)});
  // Emptying the ring above left head and tail at the last slot, so z is stored there. Reading it
  // moves the head from 30 to 32 bytes past the start, which is the end, and so back to the start.
  EXPECT_EQ(machine.pc().bios().ReadKeystroke().character, 'z');
  EXPECT_EQ(machine.pc().ReadWord(memory::kBiosDataSegment, memory::kBdaKeyboardHead),
            memory::kBdaKeyboardRingStart);
}

TEST_F(MachineTest, TheStoreServicePutsAWordInTheRingUntilItIsFull) {
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(machine.pc().bios().StoreKeystroke(Keystroke{0x39, ' '})) << i;
  }
  // A full ring is reported by the return value, and the refused word must not overwrite an older
  // one, as the next check shows.
  EXPECT_FALSE(machine.pc().bios().StoreKeystroke(Keystroke{0x1C, '\r'}));
  EXPECT_EQ(TakeRing(machine), std::vector<std::uint16_t>(15, 0x3920));
  // As the program's service, and at a machine time for a host that knows
  // only the keystroke.
  machine.ScheduleStoredKeystroke(2 * kNanosPerSecond, Keystroke{0x3B, 0});
  // The ring was emptied just above, so this read has to wait for the scheduled keystroke. It
  // returns F1's word without any scan code having been entered.
  EXPECT_EQ(machine.pc().bios().ReadKeystroke().Word(), 0x3B00);
  EXPECT_EQ(machine.Now(), 2 * kNanosPerSecond);
}

TEST_F(MachineTest, EmptyingTheRingByCopyingTailToHeadDropsEveryKey) {
  Press(machine, {Key(0x1E), Key(0x30)});
  // Equal head and tail mean empty, so this drops both keys although their words still lie in
  // memory. It works as long as the keyboard services take the two pointers from the data area
  // each time and keep no copy of their own.
  machine.pc().WriteWord(memory::kBiosDataSegment, memory::kBdaKeyboardHead,
                         machine.pc().ReadWord(memory::kBiosDataSegment, memory::kBdaKeyboardTail));
  EXPECT_FALSE(machine.pc().bios().PeekKeystroke().has_value());
}

TEST_F(MachineTest, ReadingAKeyWaitsForAScheduledOne) {
  machine.ScheduleKeyPress(2 * kNanosPerSecond, keys::kSpace);
  // With nothing in the ring, the read runs the machine's clock forward to the key press and
  // returns there, so the time afterwards is exactly two seconds.
  const Keystroke key = machine.pc().bios().ReadKeystroke();
  EXPECT_EQ(key.Word(), 0x3920);
  EXPECT_EQ(machine.Now(), 2 * kNanosPerSecond);
  EXPECT_FALSE(machine.pc().bios().PeekKeystroke().has_value()) << "the break typed something";
}

}  // namespace
}  // namespace platform
