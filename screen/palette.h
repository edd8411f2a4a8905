// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace screen {

// One DAC entry. The DAC holds six bits per component (0..63).
struct DacColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const DacColour&) const = default;
};

inline constexpr int kPaletteEntries = 256;

// The whole colour table in index order: 768 bytes, laid out as the DAC
// streams it (red, green, blue of entry 0, then entry 1, ...).
using Palette = std::array<DacColour, kPaletteEntries>;
static_assert(sizeof(Palette) == 768);

inline constexpr int kFadePasses = 64;

// One darkening step of a component.
constexpr std::uint8_t FadeOutStep(std::uint8_t component) {
  return component == 0 ? component : static_cast<std::uint8_t>(component - 1);
}

// One brightening step towards the target. Deliberately never lowers: a
// component above its target climbs to 64, which the DAC keeps as 0, and
// then on up to the target.
constexpr std::uint8_t FadeInStep(std::uint8_t component, std::uint8_t target) {
  return component == target ? component : static_cast<std::uint8_t>(component + 1);
}

}  // namespace screen
