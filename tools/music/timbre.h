// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/music/module_render.h"

// What the highs of each section of a rendered tune are made of: pitched
// partials or noise, and the level of the whistle an over-driven operator
// leaves near 16.5 kHz.
namespace tools::music {

// Longer than the level frames: partials a semitone apart stay apart in the
// highs.
inline constexpr std::size_t kTimbreFrameSamples = 4096;
inline constexpr double kHighsLowHz = 4000;
inline constexpr double kHighsHighHz = 15000;
inline constexpr double kWhistleLowHz = 16000;
inline constexpr double kWhistleHighHz = 17000;

struct SectionTimbre {
  std::string section;
  // The 4-15 kHz flatness of the section's frames, each weighted by its
  // power in that band, so that a frame of near silence does not count.
  double highsFlatness = 0;
  double highsDb = 0;    // mean power in 4-15 kHz, dBFS
  double whistleDb = 0;  // mean power in 16-17 kHz, dBFS
};

// By section name, in the names' order. `sectionOfEntry` names the section of
// each order entry; a frame belongs to the entry in play at its middle.
std::vector<SectionTimbre> MeasureTimbre(const Render& render,
                                         std::span<const std::string> sectionOfEntry);

}  // namespace tools::music
