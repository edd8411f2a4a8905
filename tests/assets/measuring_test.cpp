// SPDX-License-Identifier: GPL-2.0-or-later
// What music_measure judges the tune by: band levels that are the power
// really there, a flatness that tells pitch from noise, and solo renders that
// add up to the whole tune; and the shipped tune judged by it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "tests/assets/test_files.h"
#include "tools/music/hsc_module.h"
#include "tools/music/module_render.h"
#include "tools/music/score.h"
#include "tools/music/spectrum.h"
#include "tools/music/timbre.h"

namespace tools::music {
namespace {

std::vector<std::int16_t> Sines(const std::vector<std::pair<double, double>>& hzAndAmplitude) {
  std::vector<std::int16_t> samples(16 * kFrameSamples);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double value = 0;
    for (const auto& [hz, amplitude] : hzAndAmplitude) {
      value +=
          amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kMeasureRateHz);
    }
    samples[i] = static_cast<std::int16_t>(std::lround(value * 32767));
  }
  return samples;
}

TEST(Spectrum, TheBandHoldsThePowerOfWhatLiesInIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> sines;
    double expectedDb;  // in the 1-4 kHz band
  };
  // A sine of amplitude a has the mean square a * a / 2.
  const std::vector<Case> cases = {
      {"a half-scale sine in the band", {{2000, 0.5}}, 10 * std::log10(0.125)},
      {"a quieter one near the band's edge", {{1200, 0.1}}, 10 * std::log10(0.005)},
      {"only the part in the band counts", {{300, 0.5}, {2500, 0.25}}, 10 * std::log10(0.03125)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto frames = FramePowers(Sines(c.sines));
    EXPECT_NEAR(Decibels(BandPower(frames, 0, frames.size(), 1000, 4000, kMeasureRateHz)),
                c.expectedDb, 0.2);
  }
  const auto below = FramePowers(Sines({{300, 0.5}}));
  EXPECT_LT(Decibels(BandPower(below, 0, below.size(), 1000, 4000, kMeasureRateHz)), -60)
      << "a sine below the band leaks into it";
}

// White noise of the given RMS, the same every run.
std::vector<std::int16_t> Noise(std::size_t count, double rms) {
  std::mt19937 random(7);
  std::normal_distribution<double> normal(0, rms * 32767);
  std::vector<std::int16_t> samples(count);
  for (std::int16_t& s : samples) {
    s = static_cast<std::int16_t>(std::clamp(std::lround(normal(random)), -32768L, 32767L));
  }
  return samples;
}

TEST(Spectrum, TheFlatnessTellsPitchFromNoise) {
  const auto flatness = [](const std::vector<std::int16_t>& samples) {
    const auto frames = FramePowers(samples, kTimbreFrameSamples);
    double sum = 0;
    for (const auto& frame : frames) sum += SpectralFlatness(frame, 4000, 15000, kMeasureRateHz);
    return sum / static_cast<double>(frames.size());
  };
  EXPECT_LT(flatness(Sines({{4400, 0.3}, {6600, 0.2}, {8800, 0.1}, {13200, 0.05}})), 0.01)
      << "a tone's partials";
  // The bins of a noise spectrum scatter about their mean, so noise comes out
  // at about e^-0.577 = 0.56, not 1.
  EXPECT_NEAR(flatness(Noise(16 * kTimbreFrameSamples, 0.1)), 0.56, 0.05);
  EXPECT_EQ(flatness(std::vector<std::int16_t>(4 * kTimbreFrameSamples, 0)), 0)
      << "silence is no noise";
}

// Two sections of 8 frames each: a tone with a whistle, then noise.
TEST(Timbre, EachSectionIsJudgedByItsOwnFramesWeightedByTheirHighs) {
  const std::size_t half = 8 * kTimbreFrameSamples;
  Render render;
  render.samples = Sines({{5000, 0.3}, {10000, 0.1}, {16500, 0.1}});
  render.samples.resize(half);
  const std::vector<std::int16_t> noise = Noise(half, 0.1);
  render.samples.insert(render.samples.end(), noise.begin(), noise.end());
  render.entryAtStep.assign(render.samples.size() / Render::kStepSamples + 1, 1);
  std::fill_n(render.entryAtStep.begin(), half / Render::kStepSamples, 0);

  const std::vector<std::string> sections = {"tone", "noise"};
  const std::vector<SectionTimbre> timbres = MeasureTimbre(render, sections);
  ASSERT_EQ(timbres.size(), 2u);
  EXPECT_EQ(timbres[0].section, "noise") << "by name";
  EXPECT_NEAR(timbres[0].highsFlatness, 0.56, 0.05);
  EXPECT_LT(timbres[0].whistleDb, -30);
  EXPECT_EQ(timbres[1].section, "tone");
  EXPECT_LT(timbres[1].highsFlatness, 0.01);
  // The whistle's sine of amplitude 0.1: a mean square of 0.005.
  EXPECT_NEAR(timbres[1].whistleDb, 10 * std::log10(0.005), 0.3);

  // A faint noise after the tone, as long as it, hardly counts: it holds
  // almost none of the section's highs.
  const std::vector<std::int16_t> faint = Noise(half, 0.001);
  std::copy(faint.begin(), faint.end(), render.samples.begin() + half);
  const std::vector<std::string> oneSection = {"tone", "tone"};
  const std::vector<SectionTimbre> mixed = MeasureTimbre(render, oneSection);
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_LT(mixed[0].highsFlatness, 0.01);
}

// Two voices in different rhythms; the order plays the pattern twice, so the
// first pass ends where play goes back to entry 0.
std::string TwoVoiceScore() {
  std::string text;
  for (int i = 0; i < kChannelCount; ++i) {
    text += "instrument " + std::to_string(i) + " c" + std::to_string(i) +
            "\n  modulator multiple=1 atten=20 attack=15 decay=2 sustain=3 release=4"
            "\n  carrier multiple=1 atten=4 attack=15 decay=1 sustain=2 release=5 hold\n";
  }
  text +=
      "pattern 0\n  c0 | A-4:4{F0} C-5 E-5 r | % | % | % |\n  c5 | A-2:6 r:2 E-2:8 | % | % | % |\n";
  for (std::size_t p = 1; p < kPatternCount; ++p) {
    text += "pattern " + std::to_string(p) + "\n  c0 r:64\n";
  }
  return text + "order 0 0 end\n";
}

TEST(ModuleRender, TheVoicesAloneAddUpToTheWholeInTheSameTime) {
  const std::vector<std::uint8_t> module = BuildModule(ParseScore(TwoVoiceScore()));
  const Render whole = RenderFirstPass(module, 60);
  const Render lead = RenderFirstPass(Solo(module, 0), 60);
  const Render bass = RenderFirstPass(Solo(module, 5), 60);
  const Render silent = RenderFirstPass(Solo(module, 3), 60);
  // Two patterns of 64 one-tick rows after the tick that starts play: about
  // 7 seconds, not the 60 allowed.
  ASSERT_NEAR(static_cast<double>(whole.samples.size()) / kMeasureRateHz, 129 / 18.2, 0.03);
  for (const Render* solo : {&lead, &bass, &silent}) {
    ASSERT_EQ(solo->samples.size(), whole.samples.size());
    EXPECT_EQ(solo->entryAtStep, whole.entryAtStep);
  }
  int largestDifference = 0;
  for (std::size_t i = 0; i < whole.samples.size(); ++i) {
    largestDifference =
        std::max(largestDifference, std::abs(whole.samples[i] - lead.samples[i] - bass.samples[i]));
  }
  EXPECT_LE(largestDifference, 4) << "the solos should add up to the whole";
  EXPECT_TRUE(std::all_of(silent.samples.begin(), silent.samples.end(), [](std::int16_t s) {
    return std::abs(s) <= 1;
  })) << "a channel with no notes should be silent alone";
  EXPECT_TRUE(std::any_of(lead.samples.begin(), lead.samples.end(),
                          [](std::int16_t s) { return std::abs(s) > 1000; }));
}

// The highs of every section are pitched: no voice of the shipped tune turns
// to hiss, as an operator with feedback 6 or 7 does. Flatness is about 0.56
// for noise; the tune's sections lie between 0.02 and 0.09.
TEST(ShippedTune, EverySectionsHighsArePitched) {
  const std::vector<std::uint8_t> score =
      assets::test::ReadBytes(std::filesystem::path(INTRO_SOURCE_DIR) / "tools/music/score.txt");
  const std::vector<std::string> sections =
      SectionsOfEntries(ParseScore(std::string(score.begin(), score.end())));
  const Render tune = RenderFirstPass(assets::MusicBlock(), 600);
  const std::vector<SectionTimbre> timbres = MeasureTimbre(tune, sections);
  EXPECT_EQ(timbres.size(), 7u) << "intro, verse, chorus, break, build, second, turnaround";
  for (const SectionTimbre& t : timbres) {
    EXPECT_LE(t.highsFlatness, 0.1) << t.section;
  }
}

}  // namespace
}  // namespace tools::music
