// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/music/timbre.h"

#include <map>

#include "tools/music/spectrum.h"

namespace tools::music {

// Walks the tune frame by frame, finds the section in play at the frame's middle sample, and adds
// the frame's band powers to that section's sums. Sections gather in a map, which gives the result
// its name order. A section enters the map with its first frame, so the closing divisions by the
// frame count never see zero.
std::vector<SectionTimbre> MeasureTimbre(const Render& render,
                                         std::span<const std::string> sectionOfEntry) {
  struct Sums {
    double weightedFlatness = 0;
    double highsPower = 0;
    double whistlePower = 0;
    int frames = 0;
  };
  std::map<std::string, Sums> sums;
  const auto frames = FramePowers(render.samples, kTimbreFrameSamples);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const std::size_t middle = f * kTimbreFrameSamples + kTimbreFrameSamples / 2;
    const auto entry = static_cast<std::size_t>(render.entryAtStep[middle / Render::kStepSamples]);
    Sums& s = sums[sectionOfEntry[entry]];
    const double highs = BandPower(frames, f, f + 1, kHighsLowHz, kHighsHighHz, kMeasureRateHz);
    // Dividing by the summed power afterwards gives a weighted mean: powers 3 and 1 with flatness
    // 0.2 and 0.6 give 0.3.
    s.weightedFlatness +=
        highs * SpectralFlatness(frames[f], kHighsLowHz, kHighsHighHz, kMeasureRateHz);
    s.highsPower += highs;
    s.whistlePower += BandPower(frames, f, f + 1, kWhistleLowHz, kWhistleHighHz, kMeasureRateHz);
    ++s.frames;
  }
  std::vector<SectionTimbre> timbres;
  for (const auto& [section, s] : sums) {
    timbres.push_back({section, s.highsPower > 0 ? s.weightedFlatness / s.highsPower : 0,
                       Decibels(s.highsPower / s.frames), Decibels(s.whistlePower / s.frames)});
  }
  return timbres;
}

}  // namespace tools::music
