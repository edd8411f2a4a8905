// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "platform/devices/keyboard/scan_code.h"

namespace platform {

// The keystroke word (scan code high, character low) that the interrupt 09h
// handler enters for a key going down, by its make code and the shift flags
// of 0040:0017h; 0 when that key makes no keystroke so (a modifier, a lock,
// F11 and F12, and the combinations that only the 101-key keyboard's own
// service reports). Alt comes first, then Ctrl, then Shift; Caps Lock
// reverses Shift for the letters and Num Lock for the keypad.
std::uint16_t KeystrokeWord(ScanCode make, std::uint8_t shiftFlags);

// The digit of a keypad key (without E0h) that Alt types into a character
// code, or -1.
int KeypadDigit(ScanCode make);

}  // namespace platform
