// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/picture/palette_design.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "tools/picture/geometry.h"

namespace tools::picture {
namespace {

// The DAC takes 0 to 63; the intro's fades rely on nothing above 62.
constexpr double kBrightest = 62.0;

struct Ramp {
  int entries = 0;
  std::vector<Rgb> stops;  // evenly spaced along the ramp
};

Rgb SampleStops(const std::vector<Rgb>& stops, double t) {
  const auto count = static_cast<double>(stops.size() - 1);
  const double position = Clamp01(t) * count;
  const auto segment = std::min(static_cast<std::size_t>(position), stops.size() - 2);
  const double local = position - static_cast<double>(segment);
  return MixRgb(stops[segment], stops[segment + 1], local);
}

std::array<std::uint8_t, 3> ToDac(Rgb colour) {
  auto component = [](double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, kBrightest)));
  };
  return {component(colour.r), component(colour.g), component(colour.b)};
}

// Steel blue sky to white: the upper half of the chrome and the cool lights.
const Ramp kSkyRamp{30,
                    {{1, 2, 6}, {3, 6, 20}, {7, 14, 36}, {16, 30, 52}, {34, 48, 60}, {56, 61, 62}}};
// Earth browns to pale gold: the lower half of the chrome and the ring.
const Ramp kGoldRamp{30,
                     {{2, 1, 0}, {12, 5, 1}, {30, 14, 3}, {48, 28, 6}, {59, 45, 16}, {62, 59, 40}}};
// Violet to orchid: the extruded sides and the gems.
const Ramp kVioletRamp{22, {{2, 0, 4}, {9, 2, 17}, {20, 5, 32}, {34, 12, 44}, {52, 30, 58}}};
// Green to mint: the aurora.
const Ramp kAuroraRamp{20, {{0, 2, 2}, {1, 9, 7}, {4, 22, 15}, {12, 40, 26}, {36, 60, 46}}};
// Teal between the aurora and the sky, where the curtain fades out.
const Ramp kTealRamp{8, {{1, 5, 7}, {4, 18, 24}, {12, 36, 44}}};
// Neutral greys between and above the bar greys.
const Ramp kGreyRamp{2, {{59, 59, 59}, {62, 62, 62}}};

// Bar greys, from the bottom stripe up: even steps from near black to light grey.
constexpr std::array<int, 10> kBarGreyLevels = {3, 9, 15, 21, 27, 33, 39, 45, 51, 56};

}  // namespace

Rgb MixRgb(Rgb a, Rgb b, double t) {
  return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}

ArtPalette DesignPalette() {
  ArtPalette palette;
  std::array<bool, 256> taken{};
  taken[0] = true;
  palette.usableIndices.push_back(0);
  for (std::size_t i = 0; i < kBarIndices.size(); ++i) {
    const auto level = static_cast<std::uint8_t>(kBarGreyLevels[i]);
    palette.entries[kBarIndices[i]] = {level, level, level};
    taken[kBarIndices[i]] = true;
    palette.usableIndices.push_back(kBarIndices[i]);
  }

  int next = kFirstArtIndex;
  auto place = [&](const Ramp& ramp) {
    for (int i = 0; i < ramp.entries; ++i) {
      while (next <= kLastArtIndex && taken[static_cast<std::size_t>(next)]) {
        ++next;
      }
      if (next > kLastArtIndex) {
        throw std::logic_error("the colour ramps need more than entries 11 to 132");
      }
      const double t = ramp.entries == 1 ? 0.0 : static_cast<double>(i) / (ramp.entries - 1);
      const auto index = static_cast<std::size_t>(next);
      palette.entries[index] = ToDac(SampleStops(ramp.stops, t));
      taken[index] = true;
      palette.usableIndices.push_back(static_cast<std::uint8_t>(next));
    }
  };
  for (const Ramp* ramp :
       {&kSkyRamp, &kGoldRamp, &kVioletRamp, &kAuroraRamp, &kTealRamp, &kGreyRamp}) {
    place(*ramp);
  }
  return palette;
}

std::uint8_t NearestIndex(const ArtPalette& palette, Rgb colour) {
  // Green weighs most and blue least, roughly as the eye judges brightness.
  double best = std::numeric_limits<double>::max();
  std::uint8_t bestIndex = 0;
  for (const std::uint8_t index : palette.usableIndices) {
    const auto& entry = palette.entries[index];
    const double dr = colour.r - entry[0];
    const double dg = colour.g - entry[1];
    const double db = colour.b - entry[2];
    const double distance = 3.0 * dr * dr + 4.0 * dg * dg + 2.0 * db * db;
    if (distance < best) {
      best = distance;
      bestIndex = index;
    }
  }
  return bestIndex;
}

}  // namespace tools::picture
