// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tools::picture {

// A colour on the DAC's 6-bit scale (0 to 63), kept fractional while drawing.
struct Rgb {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb MixRgb(Rgb a, Rgb b, double t);

// The level bars of the intro are drawn in these palette entries, in this
// order from the bottom stripe up, so they must run from near black to light
// grey whatever the artwork needs.
inline constexpr std::array<std::uint8_t, 10> kBarIndices = {31, 30, 29, 17, 16,
                                                             11, 12, 13, 14, 65};

// The picture may only use entries 11 to 132; entry 7 belongs to the lens
// outline and entry 0 is the black background.
inline constexpr int kFirstArtIndex = 11;
inline constexpr int kLastArtIndex = 132;

struct ArtPalette {
  std::array<std::array<std::uint8_t, 3>, 256> entries{};  // 6-bit components
  std::vector<std::uint8_t> usableIndices;                 // 0 and the art entries
};

// Hue ramps that each start near black, so an edge pixel that is partly
// covered finds a darker entry of its own hue.
ArtPalette DesignPalette();

// The entry closest to `colour`, index 0 included, so faint edge samples
// fall back to the background.
std::uint8_t NearestIndex(const ArtPalette& palette, Rgb colour);

}  // namespace tools::picture
