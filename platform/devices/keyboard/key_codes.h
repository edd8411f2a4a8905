#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/devices/keyboard/keyboard.h"

// The PC's key codes, as the hosts translate their own keys into them.
namespace platform::keys {

// A keystroke as one word: scan code high, character code low.
constexpr std::uint16_t Word(int scan, int character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

// The keystroke of a word; none for 0, which stands for no keystroke.
constexpr std::optional<Keystroke> FromWord(std::uint16_t word) {
  if (word == 0) return std::nullopt;
  return Keystroke{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

// Keystroke words with no modifier, Shift, Ctrl and Alt; 0 where that
// combination makes no keystroke.
struct KeyWords {
  std::uint16_t normal = 0;
  std::uint16_t shift = 0;
  std::uint16_t ctrl = 0;
  std::uint16_t alt = 0;
};

// The scan codes of A to Z: the PC numbers the letters by their rows.
inline constexpr std::array<std::uint8_t, 26> kLetterScans = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace platform::keys
