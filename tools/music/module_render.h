// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A module played once through by our player and chip, on the virtual clock,
// with where play was in the order list for every stretch of samples: what
// the measurements of the tune are taken from.
namespace tools::music {

inline constexpr int kMeasureRateHz = 48'000;

struct Render {
  std::vector<std::int16_t> samples;  // mono, kMeasureRateHz
  // The order entry in play at the start of each step of kStepSamples.
  std::vector<int> entryAtStep;
  static constexpr std::size_t kStepSamples = kMeasureRateHz / 50;  // 20 ms
};

// Plays from the start until play goes back to an earlier order entry (the
// loop or the end of the list), or `limitSeconds` have passed.
Render RenderFirstPass(std::span<const std::uint8_t> module, int limitSeconds);

// The module with the notes of every channel but `channel` taken out, so only
// that voice sounds; instruments, effects and the order stay, so time runs
// exactly as in the whole tune.
std::vector<std::uint8_t> Solo(std::span<const std::uint8_t> module, int channel);

}  // namespace tools::music
