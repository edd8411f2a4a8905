// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/sound_card/band_limited_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace platform::sound_card {
namespace {

// The filter, in samples of the lower of the two rates. Its stopband starts
// at that rate's Nyquist frequency, so a tone just above the output's comes
// back more than 60 dB down, and its passband reaches past 0.77 of it: flat
// up to 16 kHz at 44.1 kHz slowed by 5 % (bench/music/resampler_sweep prints
// the figures). Half a width of 24 samples and a Kaiser beta of 8 give both.
constexpr int kHalfWidth = 24;
constexpr double kKaiserBeta = 8.0;
// Where the gain is half, in cycles per sample: the stopband's start less
// half the transition that this width and beta leave.
constexpr double kCutoff = 0.448;
// Table entries per sample of the lower rate; linear steps between them are
// off by less than a part in a million.
constexpr int kPhases = 512;
// The filter bank's rows per sample of the lower rate (fewer per input sample
// when the filter is stretched over more of them). What linear steps between
// rows get wrong stays 85 dB below the tone, under the aliases, and the bank
// (13 KB at 48 kHz) still sits in the first-level cache when the machine wakes
// for the next hand-over: four times as many rows cost half as much again,
// fetched anew after every sleep.
constexpr int kBankPhases = 64;

// The bank is built for a scale a hair below the one asked for, and kept
// while the pacer's stretch moves the scale within twice that: the stopband
// never rises above the output's Nyquist frequency, and a bank is built again
// only when the pacer moves by more than a few parts in a thousand.
constexpr double kScaleMargin = 0.0025;

// Each output's dot product is summed in this many running sums, in a fixed
// order, which the compiler turns into vector instructions without changing
// a bit of the result.
constexpr std::size_t kLanes = 8;

// The ratio may be stretched to either side, and the filter's reach grows as
// the output rate falls below the input's: a bound on what a stream keeps.
constexpr double kLowestRatio = 1.0 / 256;
constexpr double kHighestRatio = 256;

// Output samples to spare, beyond the one input sample by which a caller's
// count may run ahead of the input it pushed (both are rounded down from the
// same time): they keep us clear of the positions' rounding.
constexpr double kSpare = 3;

// sin(pi x) from its series, rather than the C library's sine, whose last bit
// differs between the native build and the page's.
double SinPi(double x) {
  double r = x - 2.0 * std::floor(x / 2.0);  // [0, 2)
  if (r > 1.0) r -= 2.0;                     // [-1, 1]
  if (r > 0.5) r = 1.0 - r;
  if (r < -0.5) r = -1.0 - r;  // [-1/2, 1/2], where the series converges fast
  const double theta = std::numbers::pi * r;
  const double square = theta * theta;
  double term = theta;
  double sum = theta;
  for (int k = 1; k < 30; ++k) {
    term *= -square / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

// The modified Bessel function I0 from its series, for the same reason.
double BesselI0(double x) {
  const double half = x / 2.0;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 100; ++k) {
    term *= (half / k) * (half / k);
    sum += term;
    if (term < sum * 1e-18) break;
  }
  return sum;
}

// The filter's right half at kPhases points per sample, with each point's
// step to the next for the linear interpolation.
struct Table {
  std::vector<double> value;
  std::vector<double> slope;
};

Table BuildTable() {
  constexpr int kSize = kHalfWidth * kPhases + 1;
  Table table;
  table.value.resize(kSize);
  const double windowScale = 1.0 / BesselI0(kKaiserBeta);
  for (int j = 0; j < kSize; ++j) {
    const double u = static_cast<double>(j) / kPhases;
    const double x = 2.0 * kCutoff * u;
    const double sinc = j == 0 ? 1.0 : SinPi(x) / (std::numbers::pi * x);
    const double edge = u / kHalfWidth;
    const double window =
        BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - edge * edge))) * windowScale;
    table.value[static_cast<std::size_t>(j)] = 2.0 * kCutoff * sinc * window;
  }
  table.slope.resize(kSize, 0.0);
  for (std::size_t j = 0; j + 1 < table.value.size(); ++j) {
    table.slope[j] = table.value[j + 1] - table.value[j];
  }
  return table;
}

const Table& FilterTable() {
  static const Table table = BuildTable();
  return table;
}

}  // namespace

BandLimitedResampler::BandLimitedResampler(std::int64_t inputRateHz, std::int64_t outputRateHz)
    : rateRatio_(static_cast<double>(outputRateHz) / static_cast<double>(inputRateHz)),
      ratio_(rateRatio_) {
  if (inputRateHz <= 0 || outputRateHz <= 0) {
    throw std::invalid_argument("resampler rates must be positive");
  }
  const double lowest = rateRatio_ * (1.0 - kMaxStretch);
  if (lowest < kLowestRatio || rateRatio_ * (1.0 + kMaxStretch) > kHighestRatio) {
    throw std::invalid_argument("no resampling from " + std::to_string(inputRateHz) + " Hz to " +
                                std::to_string(outputRateHz) + " Hz");
  }
  // In input samples, for the bank of the lowest ratio the pacer may ask for.
  const double widestReach = kHalfWidth / (std::min(1.0, lowest) * (1.0 - kScaleMargin));
  delay_ = static_cast<std::int64_t>(std::ceil(widestReach + 1 + kSpare / lowest));
  // The first output stands at input 0; the filter reaches back as far before.
  keptBefore_ = static_cast<std::int64_t>(std::ceil(widestReach)) + 1;
  history_.assign(static_cast<std::size_t>(keptBefore_), 0.0f);
  historyStart_ = -keptBefore_;
  SetStretch(1.0);
  const std::vector<float> silence(static_cast<std::size_t>(delay_), 0.0f);
  Push(silence);
}

void BandLimitedResampler::SetStretch(double stretch) {
  if (!(stretch >= 1.0 - kMaxStretch && stretch <= 1.0 + kMaxStretch)) {
    throw std::invalid_argument("resampler stretch " + std::to_string(stretch) + " is beyond 1 ± " +
                                std::to_string(kMaxStretch));
  }
  ratio_ = rateRatio_ * stretch;
  if (ratio_ >= 1.0) {
    if (scale_ != 1.0) BuildBank(1.0);
  } else if (ratio_ < scale_ || ratio_ > scale_ * (1.0 + 2 * kScaleMargin)) {
    BuildBank(ratio_ * (1.0 - kScaleMargin));
  }
}

void BandLimitedResampler::BuildBank(double scale) {
  const Table& table = FilterTable();
  const double limit = kHalfWidth * kPhases;
  const double reach = kHalfWidth / scale;
  scale_ = scale;
  phases_ = std::max(1, static_cast<int>(std::ceil(kBankPhases * scale)));
  // The samples within reach of a place anywhere from one input sample to
  // just short of the next.
  const int span = static_cast<int>(std::ceil(reach));
  before_ = span - 1;
  taps_ = 2 * span;
  const auto taps = static_cast<std::size_t>(taps_);
  rows_.assign(static_cast<std::size_t>(phases_ + 1) * taps, 0.0f);
  for (int p = 0; p <= phases_; ++p) {
    const double fraction = static_cast<double>(p) / phases_;
    for (int i = 0; i < taps_; ++i) {
      const double distance = static_cast<double>(i - before_) - fraction;
      const double at = std::abs(distance) * scale * kPhases;
      if (at >= limit) continue;
      const auto entry = static_cast<std::size_t>(at);
      const double weight =
          table.value[entry] + (at - static_cast<double>(entry)) * table.slope[entry];
      rows_[static_cast<std::size_t>(p) * taps + static_cast<std::size_t>(i)] =
          static_cast<float>(weight * scale);
    }
  }
}

void BandLimitedResampler::Push(std::span<const float> input) {
  reservoir_.erase(reservoir_.begin(), reservoir_.begin() + static_cast<std::ptrdiff_t>(taken_));
  taken_ = 0;
  history_.insert(history_.end(), input.begin(), input.end());
  EmitReady();
}

void BandLimitedResampler::EmitReady() {
  const std::int64_t historyEnd = historyStart_ + static_cast<std::int64_t>(history_.size());
  const double step = 1.0 / ratio_;
  const auto taps = static_cast<std::size_t>(taps_);
  const std::size_t wholeLanes = taps - taps % kLanes;
  // Every input the bank's taps reach must be here.
  while (positionWhole_ - before_ + taps_ <= historyEnd) {
    const double place = positionFraction_ * phases_;
    const auto row =
        std::min(static_cast<std::size_t>(place), static_cast<std::size_t>(phases_ - 1));
    const auto between = static_cast<float>(place - static_cast<double>(row));
    const float* weights = rows_.data() + row * taps;
    const float* next = weights + taps;
    const float* input =
        history_.data() + static_cast<std::size_t>(positionWhole_ - before_ - historyStart_);
    float sums[kLanes] = {};
    for (std::size_t i = 0; i < wholeLanes; i += kLanes) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        const float weight = weights[i + lane] + between * (next[i + lane] - weights[i + lane]);
        sums[lane] += input[i + lane] * weight;
      }
    }
    for (std::size_t i = wholeLanes; i < taps; ++i) {
      sums[i % kLanes] += input[i] * (weights[i] + between * (next[i] - weights[i]));
    }
    static_assert(kLanes == 8);
    reservoir_.push_back(((sums[0] + sums[1]) + (sums[2] + sums[3])) +
                         ((sums[4] + sums[5]) + (sums[6] + sums[7])));
    positionFraction_ += step;
    const double whole = std::floor(positionFraction_);
    positionFraction_ -= whole;
    positionWhole_ += static_cast<std::int64_t>(whole);
  }
  // Keep what the next output may still need with any bank: the pacer may
  // widen the reach before the next push.
  const std::int64_t keepFrom = std::min(historyEnd, positionWhole_ - keptBefore_);
  if (keepFrom > historyStart_) {
    history_.erase(history_.begin(),
                   history_.begin() + static_cast<std::ptrdiff_t>(keepFrom - historyStart_));
    historyStart_ = keepFrom;
  }
}

std::span<const float> BandLimitedResampler::Take(std::size_t count) {
  if (count > Ready()) {
    throw std::logic_error("the resampler was asked for " + std::to_string(count) +
                           " samples and has " + std::to_string(Ready()));
  }
  const std::span<const float> taken(reservoir_.data() + taken_, count);
  taken_ += count;
  return taken;
}

}  // namespace platform::sound_card
