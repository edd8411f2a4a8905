// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/bios/bios_key_table.h"

#include <array>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/keystroke.h"

namespace platform {
namespace {

// Which lock, when on, reverses Shift for a key.
enum class ReversedBy : std::uint8_t { kNothing, kCapsLock, kNumLock };

struct KeyWords {
  std::uint16_t normal = 0;
  std::uint16_t shift = 0;
  std::uint16_t ctrl = 0;
  std::uint16_t alt = 0;
  ReversedBy lock = ReversedBy::kNothing;
};

constexpr std::uint16_t Word(int scan, int character) {
  return Keystroke{static_cast<std::uint8_t>(scan), static_cast<std::uint8_t>(character)}.Word();
}

// A letter: Ctrl makes its place in the alphabet, Alt the scan code alone.
constexpr KeyWords Letter(int scan, char lower) {
  return {Word(scan, lower), Word(scan, lower - 'a' + 'A'), Word(scan, lower - 'a' + 1),
          Word(scan, 0), ReversedBy::kCapsLock};
}

// F1 to F10: extended codes of their own with each modifier.
constexpr KeyWords FunctionKey(int n) {
  return {Word(0x3B + n, 0), Word(0x54 + n, 0), Word(0x5E + n, 0), Word(0x68 + n, 0)};
}

// A keypad key: its cursor meaning, and with Num Lock (or Shift) its
// character. Keypad 5 has no cursor meaning.
constexpr KeyWords Keypad(int scan, std::uint16_t cursor, char character, std::uint16_t ctrl) {
  return {cursor, Word(scan, character), ctrl, 0, ReversedBy::kNumLock};
}

constexpr KeyWords kNone{};

// By make code, 00h to 58h: the US layout of the 101/102-key keyboard.
constexpr std::array<KeyWords, 0x59> kKeyTable = {
    kNone,                              // 00
    {0x011B, 0x011B, 0x011B, 0},        // 01 Esc
    {0x0231, 0x0221, 0, 0x7800},        // 02 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},   // 03 2 @ (Ctrl: NUL)
    {0x0433, 0x0423, 0, 0x7A00},        // 04 3 #
    {0x0534, 0x0524, 0, 0x7B00},        // 05 4 $
    {0x0635, 0x0625, 0, 0x7C00},        // 06 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},   // 07 6 ^
    {0x0837, 0x0826, 0, 0x7E00},        // 08 7 &
    {0x0938, 0x092A, 0, 0x7F00},        // 09 8 *
    {0x0A39, 0x0A28, 0, 0x8000},        // 0A 9 (
    {0x0B30, 0x0B29, 0, 0x8100},        // 0B 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},   // 0C - _
    {0x0D3D, 0x0D2B, 0, 0x8300},        // 0D = +
    {0x0E08, 0x0E08, 0x0E7F, 0},        // 0E Backspace
    {0x0F09, 0x0F00, 0, 0},             // 0F Tab
    Letter(0x10, 'q'),                  // 10
    Letter(0x11, 'w'),                  // 11
    Letter(0x12, 'e'),                  // 12
    Letter(0x13, 'r'),                  // 13
    Letter(0x14, 't'),                  // 14
    Letter(0x15, 'y'),                  // 15
    Letter(0x16, 'u'),                  // 16
    Letter(0x17, 'i'),                  // 17
    Letter(0x18, 'o'),                  // 18
    Letter(0x19, 'p'),                  // 19
    {0x1A5B, 0x1A7B, 0x1A1B, 0},        // 1A [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0},        // 1B ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0},        // 1C Enter
    kNone,                              // 1D Ctrl
    Letter(0x1E, 'a'),                  // 1E
    Letter(0x1F, 's'),                  // 1F
    Letter(0x20, 'd'),                  // 20
    Letter(0x21, 'f'),                  // 21
    Letter(0x22, 'g'),                  // 22
    Letter(0x23, 'h'),                  // 23
    Letter(0x24, 'j'),                  // 24
    Letter(0x25, 'k'),                  // 25
    Letter(0x26, 'l'),                  // 26
    {0x273B, 0x273A, 0, 0},             // 27 ; :
    {0x2827, 0x2822, 0, 0},             // 28 ' "
    {0x2960, 0x297E, 0, 0},             // 29 ` ~
    kNone,                              // 2A left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0},        // 2B \ |
    Letter(0x2C, 'z'),                  // 2C
    Letter(0x2D, 'x'),                  // 2D
    Letter(0x2E, 'c'),                  // 2E
    Letter(0x2F, 'v'),                  // 2F
    Letter(0x30, 'b'),                  // 30
    Letter(0x31, 'n'),                  // 31
    Letter(0x32, 'm'),                  // 32
    {0x332C, 0x333C, 0, 0},             // 33 , <
    {0x342E, 0x343E, 0, 0},             // 34 . >
    {0x352F, 0x353F, 0, 0},             // 35 / ?
    kNone,                              // 36 right Shift
    {0x372A, 0x372A, 0, 0},             // 37 keypad *
    kNone,                              // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920},   // 39 Space
    kNone,                              // 3A Caps Lock
    FunctionKey(0),                     // 3B F1
    FunctionKey(1),                     // 3C F2
    FunctionKey(2),                     // 3D F3
    FunctionKey(3),                     // 3E F4
    FunctionKey(4),                     // 3F F5
    FunctionKey(5),                     // 40 F6
    FunctionKey(6),                     // 41 F7
    FunctionKey(7),                     // 42 F8
    FunctionKey(8),                     // 43 F9
    FunctionKey(9),                     // 44 F10
    kNone,                              // 45 Num Lock
    kNone,                              // 46 Scroll Lock
    Keypad(0x47, 0x4700, '7', 0x7700),  // 47 keypad 7 Home
    Keypad(0x48, 0x4800, '8', 0),       // 48 keypad 8 Up
    Keypad(0x49, 0x4900, '9', 0x8400),  // 49 keypad 9 PgUp
    {0x4A2D, 0x4A2D, 0, 0},             // 4A keypad -
    Keypad(0x4B, 0x4B00, '4', 0x7300),  // 4B keypad 4 Left
    Keypad(0x4C, 0, '5', 0),            // 4C keypad 5
    Keypad(0x4D, 0x4D00, '6', 0x7400),  // 4D keypad 6 Right
    {0x4E2B, 0x4E2B, 0, 0},             // 4E keypad +
    Keypad(0x4F, 0x4F00, '1', 0x7500),  // 4F keypad 1 End
    Keypad(0x50, 0x5000, '2', 0),       // 50 keypad 2 Down
    Keypad(0x51, 0x5100, '3', 0x7600),  // 51 keypad 3 PgDn
    Keypad(0x52, 0x5200, '0', 0),       // 52 keypad 0 Ins
    Keypad(0x53, 0x5300, '.', 0),       // 53 keypad . Del
    kNone,                              // 54 (SysRq)
    kNone,                              // 55
    {0x565C, 0x567C, 0, 0},             // 56 the 102-key keyboard's \ |
    kNone,                              // 57 F11: 101-key service only
    kNone,                              // 58 F12: 101-key service only
};

constexpr std::uint8_t kKeypadFirst = 0x47;
constexpr std::uint8_t kKeypadLast = 0x53;

// The codes that come after E0h: the grey cursor keys are the keypad's
// without its characters, the keypad's Enter and / are the main keys.
std::uint16_t ExtendedKeystrokeWord(std::uint8_t code, std::uint8_t shiftFlags) {
  const bool alt = (shiftFlags & memory::kShiftAlt) != 0;
  const bool ctrl = (shiftFlags & memory::kShiftCtrl) != 0;
  if (code == 0x1C || code == 0x35) return KeystrokeWord(ScanCode{code}, shiftFlags);
  if (code < kKeypadFirst || code > kKeypadLast) return 0;
  const KeyWords& words = kKeyTable[code];
  if (words.lock != ReversedBy::kNumLock || alt) return 0;
  return ctrl ? words.ctrl : words.normal;
}

}  // namespace

std::uint16_t KeystrokeWord(ScanCode make, std::uint8_t shiftFlags) {
  if (make.extended) return ExtendedKeystrokeWord(make.code, shiftFlags);
  if (make.code >= kKeyTable.size()) return 0;
  const KeyWords& words = kKeyTable[make.code];
  if ((shiftFlags & memory::kShiftAlt) != 0) return words.alt;
  if ((shiftFlags & memory::kShiftCtrl) != 0) return words.ctrl;
  bool shifted = (shiftFlags & (memory::kShiftLeft | memory::kShiftRight)) != 0;
  if (words.lock == ReversedBy::kCapsLock && (shiftFlags & memory::kShiftCapsLock) != 0) {
    shifted = !shifted;
  }
  if (words.lock == ReversedBy::kNumLock && (shiftFlags & memory::kShiftNumLock) != 0) {
    shifted = !shifted;
  }
  return shifted ? words.shift : words.normal;
}

int KeypadDigit(ScanCode make) {
  if (make.extended || make.code < kKeypadFirst || make.code > kKeypadLast) return -1;
  const KeyWords& words = kKeyTable[make.code];
  const int character = words.shift & 0xFF;
  if (words.lock != ReversedBy::kNumLock || character < '0' || character > '9') return -1;
  return character - '0';
}

}  // namespace platform
