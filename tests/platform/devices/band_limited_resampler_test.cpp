// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/sound_card/band_limited_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/sine_fit.h"

namespace platform::sound_card {
namespace {

// Something with every frequency in it, the same on every run.
std::vector<float> Noise(std::size_t count) {
  std::vector<float> samples(count);
  std::uint32_t state = 12345;
  for (float& sample : samples) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f;
  }
  return samples;
}

// All of `input`, pushed in pieces of the given sizes in turn.
std::vector<float> Resample(std::int64_t outputRateHz, double stretch, std::span<const float> input,
                            const std::vector<std::size_t>& pieces) {
  BandLimitedResampler resampler(49'716, outputRateHz);
  resampler.SetStretch(stretch);
  std::vector<float> output;
  for (std::size_t at = 0, k = 0; at < input.size(); at += pieces[k], k = (k + 1) % pieces.size()) {
    resampler.Push(input.subspan(at, std::min(pieces[k], input.size() - at)));
    const std::span<const float> ready = resampler.Take(resampler.Ready());
    output.insert(output.end(), ready.begin(), ready.end());
  }
  return output;
}

// The machine hands sound over at times of its own choosing; what is heard
// must not depend on them.
TEST(BandLimitedResamplerTest, TheSoundDoesNotDependOnHowTheStreamIsCut) {
  const std::vector<float> input = Noise(30'000);
  for (const std::int64_t rate : {44'100, 48'000, 8'000, 96'000}) {
    for (const double stretch : {1.0, 0.95, 1.07}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, stretched by " + std::to_string(stretch));
      const std::vector<float> whole = Resample(rate, stretch, input, {input.size()});
      ASSERT_GT(whole.size(), 1'000u);
      for (const std::vector<std::size_t>& pieces :
           std::vector<std::vector<std::size_t>>{{1}, {7, 1'500, 3}, {994}, {4'096, 1}}) {
        const std::vector<float> cut = Resample(rate, stretch, input, pieces);
        EXPECT_EQ(cut, whole) << "in pieces of " << pieces[0] << " first";
      }
    }
  }
}

// At equal rates an impulse comes out as the filter itself: centred on the
// delay the resampler names, and the same on both sides of it.
TEST(BandLimitedResamplerTest, AnImpulseComesOutCentredOnTheDelay) {
  BandLimitedResampler resampler(49'716, 49'716);
  const std::int64_t delay = resampler.DelayInputSamples();
  constexpr std::size_t kAt = 100;
  std::vector<float> input(400, 0.0f);
  input[kAt] = 1.0f;
  resampler.Push(input);
  const std::span<const float> out = resampler.Take(resampler.Ready());
  const auto centre = static_cast<std::size_t>(delay) + kAt;
  ASSERT_GT(out.size(), centre + 50);
  EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(),
            static_cast<std::ptrdiff_t>(centre));
  for (std::size_t j = 1; j <= 50; ++j) ASSERT_EQ(out[centre - j], out[centre + j]) << j;
}

constexpr double kInputRateHz = 49'716;
constexpr double kToneAmplitude = 0.5;

// A steady tone, in the machine's 20 ms hand-overs; long enough that the
// middle of what comes out holds a few thousand samples and at least twenty
// cycles.
std::vector<float> ToneThrough(std::int64_t outputRateHz, double stretch, double hz) {
  const double seconds = std::max(0.25, 20 / hz);
  std::vector<float> tone(static_cast<std::size_t>(seconds * kInputRateHz));
  const double step = 2 * std::numbers::pi * hz / kInputRateHz;
  for (std::size_t n = 0; n < tone.size(); ++n) {
    tone[n] = static_cast<float>(kToneAmplitude * std::sin(step * static_cast<double>(n)));
  }
  return Resample(outputRateHz, stretch, tone, {static_cast<std::size_t>(kInputRateHz / 50)});
}

double Db(double powerRatio) { return 10 * std::log10(std::max(powerRatio, 1e-30)); }

// The output at 44.1 and 48 kHz, at the pacer's widest stretches and none:
// every tone up to 16 kHz keeps its level within 0.05 dB, and whatever else
// comes out (images, the error of stepping between the filter's rows, tones
// from above the output's Nyquist frequency folded back) stays 75 dB below
// the tone that went in. The middle of each output is fitted, away from the
// filter filling at the start.
TEST(BandLimitedResamplerTest, SineSweepsStayFlatTo16kHzAndFoldNothingBack) {
  constexpr double kFlatToHz = 16'000;
  constexpr double kFlatDb = 0.05;
  constexpr double kSpuriousDb = -75;
  const struct {
    std::int64_t rateHz;
    double stretch;
  } cases[] = {{44'100, 1.0}, {44'100, 0.95}, {44'100, 1.05},
               {48'000, 1.0}, {48'000, 0.95}, {48'000, 1.05}};
  const double inPower = kToneAmplitude * kToneAmplitude / 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rateHz) + " Hz, stretched by " + std::to_string(c.stretch));
    const double outputHz = static_cast<double>(c.rateHz) * c.stretch;
    auto heard = [&](double hz) {
      const std::vector<float> out = ToneThrough(c.rateHz, c.stretch, hz);
      const std::span<const float> middle =
          std::span(out).subspan(out.size() / 10, out.size() * 8 / 10);
      return testsupport::FitSine(middle, hz / outputHz);
    };
    double worstGainDb = 0;
    double worstGainHz = 0;
    double worstOtherDb = -300;
    double worstOtherHz = 0;
    for (int k = 0; k <= 24; ++k) {
      const double hz = 50 * std::pow(kFlatToHz / 50, k / 24.0);
      const testsupport::SineFit fit = heard(hz);
      const double gainDb = Db(fit.tonePower / inPower);
      const double otherDb = Db(fit.otherPower / inPower);
      if (std::abs(gainDb) > std::abs(worstGainDb)) {
        worstGainDb = gainDb;
        worstGainHz = hz;
      }
      if (otherDb > worstOtherDb) {
        worstOtherDb = otherDb;
        worstOtherHz = hz;
      }
    }
    EXPECT_LE(std::abs(worstGainDb), kFlatDb) << worstGainDb << " dB at " << worstGainHz << " Hz";
    EXPECT_LE(worstOtherDb, kSpuriousDb) << "beside a tone of " << worstOtherHz << " Hz";

    // A tone the output cannot carry is all alias, wherever it folds to.
    double worstAliasDb = -300;
    double worstAliasHz = 0;
    for (double hz = outputHz / 2 + 5; hz < kInputRateHz / 2; hz += 50) {
      const testsupport::SineFit fit = heard(hz);
      const double aliasDb = Db((fit.tonePower + fit.otherPower) / inPower);
      if (aliasDb > worstAliasDb) {
        worstAliasDb = aliasDb;
        worstAliasHz = hz;
      }
    }
    EXPECT_LE(worstAliasDb, kSpuriousDb) << "from a tone of " << worstAliasHz << " Hz";
  }
}

TEST(BandLimitedResamplerTest, RefusesWhatItCannotDo) {
  const struct {
    std::int64_t inputHz;
    std::int64_t outputHz;
  } rates[] = {{0, 48'000}, {49'716, -1}, {49'716, 100}, {100, 49'716}};
  for (const auto& r : rates) {
    EXPECT_THROW(BandLimitedResampler(r.inputHz, r.outputHz), std::invalid_argument)
        << r.inputHz << " Hz to " << r.outputHz << " Hz";
  }
  BandLimitedResampler resampler(49'716, 48'000);
  EXPECT_THROW(resampler.Take(resampler.Ready() + 1), std::logic_error);
}

}  // namespace
}  // namespace platform::sound_card
