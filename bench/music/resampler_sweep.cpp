// SPDX-License-Identifier: GPL-2.0-or-later
// resampler_sweep: sine sweeps through the sound card's resampler alone, from
// the chip's 49,716 Hz to the usual device rates, at the pacer's stretches.
// Prints how flat the passband is up to 16 kHz and how far down a tone above
// the output's Nyquist frequency comes back, and exits 1 if either misses its
// goal: the goals of the resampler's test (tests/platform/devices).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <vector>

#include "platform/devices/opl/opl_chip.h"
#include "platform/devices/sound_card/band_limited_resampler.h"
#include "tests/support/sine_fit.h"

namespace {

using platform::opl::kNativeRateHz;
using platform::sound_card::BandLimitedResampler;

constexpr double kFlatUpToHz = 16'000;
constexpr double kFlatGoalDb = 0.05;
constexpr double kAliasGoalDb = 75;
constexpr double kAmplitude = 0.5;
// Each tone plays this long, and low ones for at least kToneCycles; the first
// and last tenth are left out of the fit, where the filter fills and the
// delay holds the end back.
constexpr double kToneSeconds = 0.5;
constexpr double kToneCycles = 100;
// The machine hands sound over every 20 ms.
constexpr std::size_t kPush = static_cast<std::size_t>(kNativeRateHz / 50);

std::vector<float> Through(BandLimitedResampler& resampler, double hz) {
  const double seconds = std::max(kToneSeconds, kToneCycles / hz);
  std::vector<float> input(static_cast<std::size_t>(seconds * kNativeRateHz));
  const double step = 2 * std::numbers::pi * hz / kNativeRateHz;
  for (std::size_t n = 0; n < input.size(); ++n) {
    input[n] = static_cast<float>(kAmplitude * std::sin(step * static_cast<double>(n)));
  }
  std::vector<float> output;
  for (std::size_t at = 0; at < input.size(); at += kPush) {
    resampler.Push(std::span(input).subspan(at, std::min(kPush, input.size() - at)));
    const std::span<const float> ready = resampler.Take(resampler.Ready());
    output.insert(output.end(), ready.begin(), ready.end());
  }
  return output;
}

struct Heard {
  double gainDb;   // of the tone itself, where the output can carry it
  double otherDb;  // everything else, against the tone that went in
};

// The tone fitted to the middle of the output, against the tone that went in.
Heard Fit(std::span<const float> all, double cycles, bool carried) {
  const std::span<const float> y = all.subspan(all.size() / 10, all.size() * 8 / 10);
  const testsupport::SineFit fit = testsupport::FitSine(y, cycles);
  const double inPower = kAmplitude * kAmplitude / 2;
  // A tone the output cannot carry is all alias, whatever it folds to.
  const double tonePower = carried ? fit.tonePower : 0;
  const double otherPower = carried ? fit.otherPower : fit.tonePower + fit.otherPower;
  auto db = [](double ratio) { return 10 * std::log10(std::max(ratio, 1e-30)); };
  return {db(tonePower / inPower), db(otherPower / inPower)};
}

struct Figures {
  double worstFlatDb = 0;
  double at16kDb = 0;
  double worstAliasDb = -300;
  double worstAliasHz = 0;
  double worstOtherInBandDb = -300;
};

Figures Sweep(std::int64_t rateHz, double stretch) {
  Figures f;
  const double outputRate = static_cast<double>(rateHz) * stretch;
  auto run = [&](double hz) {
    BandLimitedResampler resampler(kNativeRateHz, rateHz);
    resampler.SetStretch(stretch);
    const bool carried = hz < outputRate / 2;
    return Fit(Through(resampler, hz), hz / outputRate, carried);
  };
  for (double hz = 20; hz <= kFlatUpToHz * 1.0001; hz *= std::pow(kFlatUpToHz / 20, 1.0 / 48)) {
    const Heard h = run(hz);
    f.worstFlatDb = std::max(f.worstFlatDb, std::abs(h.gainDb));
    f.worstOtherInBandDb = std::max(f.worstOtherInBandDb, h.otherDb);
    f.at16kDb = h.gainDb;
  }
  for (double hz = outputRate / 2 + 5; hz < kNativeRateHz / 2.0; hz += 25) {
    const Heard h = run(hz);
    if (h.otherDb > f.worstAliasDb) {
      f.worstAliasDb = h.otherDb;
      f.worstAliasHz = hz;
    }
  }
  return f;
}

}  // namespace

int main() {
  std::printf("From %lld Hz, a tone at %.1f of full scale; passband 20 Hz to %.0f Hz.\n",
              static_cast<long long>(kNativeRateHz), kAmplitude, kFlatUpToHz);
  std::printf("%8s %8s | %12s %10s %14s | %16s %12s\n", "rate Hz", "stretch", "flat to dB",
              "16 kHz dB", "other in band", "worst alias dB", "at tone Hz");
  bool met = true;
  for (const std::int64_t rate : {44'100, 48'000}) {
    for (const double stretch : {0.95, 1.0, 1.05}) {
      const Figures f = Sweep(rate, stretch);
      std::printf("%8lld %8.2f | %12.3f %10.3f %14.1f | ", static_cast<long long>(rate), stretch,
                  f.worstFlatDb, f.at16kDb, f.worstOtherInBandDb);
      if (f.worstAliasHz > 0) {
        std::printf("%16.1f %12.0f\n", f.worstAliasDb, f.worstAliasHz);
      } else {
        std::printf("%16s %12s\n", "none above", "Nyquist");
      }
      met = met && f.worstFlatDb <= kFlatGoalDb && f.worstAliasDb <= -kAliasGoalDb;
    }
  }
  std::printf("Goals: flat within %.2f dB, aliases at least %.0f dB down: %s\n", kFlatGoalDb,
              kAliasGoalDb, met ? "met" : "MISSED");
  return met ? 0 : 1;
}
