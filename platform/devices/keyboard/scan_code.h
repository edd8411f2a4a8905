// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace platform {

// A key's code as the keyboard sends it (set 1, the XT's codes, which the
// AT's controller still hands the PC): the make code when the key goes down,
// the same with bit 7 set when it comes up, and E0h before both for the keys
// the 101-key keyboard added twice (the grey cursor keys, the keypad's Enter
// and /, the right Ctrl and Alt, Break).
struct ScanCode {
  std::uint8_t code = 0;
  bool extended = false;

  static constexpr std::uint8_t kBreakBit = 0x80;
  static constexpr std::uint8_t kExtendedPrefix = 0xE0;

  constexpr bool IsBreak() const { return (code & kBreakBit) != 0; }
  // The key's make code, whether it goes down or comes up.
  constexpr ScanCode Make() const {
    return {static_cast<std::uint8_t>(code & ~kBreakBit), extended};
  }
  constexpr ScanCode Break() const {
    return {static_cast<std::uint8_t>(code | kBreakBit), extended};
  }
  friend constexpr bool operator==(ScanCode, ScanCode) = default;
};

// The keys that the PC itself treats apart from the others.
namespace keys {
inline constexpr ScanCode kLeftCtrl{0x1D};
inline constexpr ScanCode kRightCtrl{0x1D, true};
inline constexpr ScanCode kLeftShift{0x2A};
inline constexpr ScanCode kRightShift{0x36};
inline constexpr ScanCode kLeftAlt{0x38};
inline constexpr ScanCode kRightAlt{0x38, true};
inline constexpr ScanCode kSpace{0x39};
inline constexpr ScanCode kCapsLock{0x3A};
inline constexpr ScanCode kNumLock{0x45};
inline constexpr ScanCode kScrollLock{0x46};
// The Pause key sends this only while Ctrl is held, as Break: alone it sends
// a sequence that halts the PC until the next key, which this PC does not do.
inline constexpr ScanCode kBreak{0x46, true};
}  // namespace keys

}  // namespace platform
