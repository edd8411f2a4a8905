// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace platform {

// A keystroke as the BIOS keeps it in its ring and hands it out: scan code
// and character code, one word in the ring.
struct Keystroke {
  std::uint8_t scanCode = 0;
  std::uint8_t character = 0;

  // The scan code high, the character low.
  constexpr std::uint16_t Word() const {
    return static_cast<std::uint16_t>(scanCode << 8 | character);
  }
  static constexpr Keystroke FromWord(std::uint16_t word) {
    return {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
  }
};

}  // namespace platform
