// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tools::icon {

// An uncompressed ColoRIX "RIX3" picture with a 256-entry VGA palette, the
// only kind the intro ships.
struct RixPicture {
  int width = 0;
  int height = 0;
  std::array<std::array<std::uint8_t, 3>, 256> palette{};  // 6-bit red, green, blue
  std::vector<std::uint8_t> pixels;                        // width × height, top row first
};

// Reads the file's bytes. Throws std::invalid_argument saying what is wrong
// when they are not such a picture (another kind, cut short, too long).
RixPicture ParseRix(std::span<const std::uint8_t> bytes);

// The palette as the PNG writer takes it: 768 bytes of 8-bit components.
std::vector<std::uint8_t> PaletteRgb8(const RixPicture& picture);

}  // namespace tools::icon
