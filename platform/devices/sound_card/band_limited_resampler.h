// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::sound_card {

// Takes a stream from one rate to another through a Kaiser-windowed sinc, so
// that nothing above the output's Nyquist frequency folds back into what is
// heard. The ratio may be stretched a little between pushes: the window's
// pacer keeps the sound device's queue steady that way, so one filter does
// both the change of rate and the pacing.
//
// Only the four basic operations and square roots touch the samples, and the
// filter's table is built the same way, so the page's build and the native
// one give bit-identical sound from the same input.
//
// An output sample is emitted only once the input within the filter's reach on
// both sides of it has been pushed. The stream therefore starts with a fixed
// run of silent input, longer than that reach at the lowest ratio: once input
// up to some point has been pushed, every output sample that stands for a point
// before it is ready, and whatever was emitted beyond waits in a reservoir.
// The output trails the input by exactly that run.
class BandLimitedResampler {
 public:
  // How far the pacer may stretch: a sound card is off by parts per million,
  // a device that sleeps per buffer by a per cent or two.
  static constexpr double kMaxStretch = 0.1;

  BandLimitedResampler(std::int64_t inputRateHz, std::int64_t outputRateHz);

  // From the next push on, the output has `stretch` times as many samples as
  // the rates say: 1 + x for x within ±kMaxStretch, else std::invalid_argument.
  void SetStretch(double stretch);
  void Push(std::span<const float> input);

  // Output samples emitted and not yet taken.
  std::size_t Ready() const { return reservoir_.size() - taken_; }
  // The next `count` output samples (at most Ready(), else std::logic_error),
  // valid until the next push.
  std::span<const float> Take(std::size_t count);

  // The silent run the stream starts with, in input samples.
  std::int64_t DelayInputSamples() const { return delay_; }

 private:
  // The filter bank for a time scale: its taps at evenly spaced fractions of
  // an input sample, so that an output sample is one dot product.
  void BuildBank(double scale);
  void EmitReady();

  double rateRatio_;
  double ratio_;
  // The bank's time scale against input samples: below 1 when the output's
  // rate is the lower, so that its cutoff follows the output's Nyquist.
  double scale_ = 0;
  // Input kept before the next output's place: the reach of the widest bank.
  std::int64_t keptBefore_;
  std::int64_t delay_;

  // Row p holds the taps for an output p / phases_ of the way past an input
  // sample, `taps_` of them from `before_` input samples before it; a place
  // between two rows takes a linear step from one to the next.
  int phases_ = 0;
  int before_ = 0;
  int taps_ = 0;
  std::vector<float> rows_;

  // Input still within the reach of an output to come; history_[0] is input
  // sample historyStart_ (negative ones are the silence before the stream).
  std::vector<float> history_;
  std::int64_t historyStart_;
  // Where the next output sample stands, in input samples: whole and fraction.
  std::int64_t positionWhole_ = 0;
  double positionFraction_ = 0;

  std::vector<float> reservoir_;
  std::size_t taken_ = 0;
};

}  // namespace platform::sound_card
