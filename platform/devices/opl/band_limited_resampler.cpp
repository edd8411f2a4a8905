#include "platform/devices/opl/band_limited_resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace platform::opl {
namespace {

// libsamplerate's medium sinc: from the chip's 49,716 Hz to 44.1 or 48 kHz it
// keeps aliases more than 90 dB down and the passband within 0.01 dB up to
// 16 kHz at every stretch the pacer may ask for (bench/music/resampler_sweep
// prints the figures). The shortest sinc costs half as much but droops by
// almost 0.9 dB at 16 kHz when the pacer slows 44.1 kHz by 5 %.
constexpr int kConverter = SRC_SINC_MEDIUM_QUALITY;

// Input samples the converter waits for beyond an output sample before it
// emits it, at ratios of 1 and above; below 1 the filter widens by 1 / ratio.
// Measured at 47, with pushes of 1 to 1,500 samples.
constexpr double kReach = 48;
// Output samples to spare, beyond the one input sample by which a caller's
// count may run ahead of the input it pushed (both are rounded down from the
// same time): they keep us clear of the converter's own rounding.
constexpr double kSpare = 3;

void Check(int error) {
  if (error != 0) throw std::runtime_error(std::string("libsamplerate: ") + src_strerror(error));
}

}  // namespace

void BandLimitedResampler::FreeConverter::operator()(SRC_STATE_tag* state) const {
  src_delete(state);
}

BandLimitedResampler::BandLimitedResampler(std::int64_t inputRateHz, std::int64_t outputRateHz)
    : rateRatio_(static_cast<double>(outputRateHz) / static_cast<double>(inputRateHz)),
      ratio_(rateRatio_) {
  if (inputRateHz <= 0 || outputRateHz <= 0) {
    throw std::invalid_argument("resampler rates must be positive");
  }
  const double lowest = rateRatio_ * (1.0 - kMaxStretch);
  if (!src_is_valid_ratio(lowest) || !src_is_valid_ratio(rateRatio_ * (1.0 + kMaxStretch))) {
    throw std::invalid_argument("no resampling from " + std::to_string(inputRateHz) + " Hz to " +
                                std::to_string(outputRateHz) + " Hz");
  }
  int error = 0;
  converter_.reset(src_new(kConverter, 1, &error));
  Check(error);
  // In input samples, at the lowest ratio the pacer may ask for.
  delay_ =
      static_cast<std::int64_t>(std::ceil(kReach / std::min(1.0, lowest) + 1 + kSpare / lowest));
  const std::vector<float> silence(static_cast<std::size_t>(delay_), 0.0f);
  Push(silence);
}

BandLimitedResampler::~BandLimitedResampler() = default;

void BandLimitedResampler::SetStretch(double stretch) {
  if (!(stretch >= 1.0 - kMaxStretch && stretch <= 1.0 + kMaxStretch)) {
    throw std::invalid_argument("resampler stretch " + std::to_string(stretch) + " is beyond 1 ± " +
                                std::to_string(kMaxStretch));
  }
  const double ratio = rateRatio_ * stretch;
  if (ratio == ratio_) return;
  // A step, not libsamplerate's glide across the next push: the glide would
  // depend on how the stream is cut into pushes, and the output must not.
  Check(src_set_ratio(converter_.get(), ratio));
  ratio_ = ratio;
}

void BandLimitedResampler::Push(std::span<const float> input) {
  reservoir_.erase(reservoir_.begin(), reservoir_.begin() + static_cast<std::ptrdiff_t>(taken_));
  taken_ = 0;
  while (!input.empty()) {
    const std::size_t start = reservoir_.size();
    const auto room =
        static_cast<std::size_t>(std::ceil(static_cast<double>(input.size()) * ratio_)) + 64;
    reservoir_.resize(start + room);
    SRC_DATA data{};
    data.data_in = input.data();
    data.input_frames = static_cast<long>(input.size());
    data.data_out = reservoir_.data() + start;
    data.output_frames = static_cast<long>(room);
    data.src_ratio = ratio_;
    Check(src_process(converter_.get(), &data));
    reservoir_.resize(start + static_cast<std::size_t>(data.output_frames_gen));
    if (data.input_frames_used == 0 && data.output_frames_gen == 0) {
      throw std::logic_error("libsamplerate took no input and gave no output");
    }
    input = input.subspan(static_cast<std::size_t>(data.input_frames_used));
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

}  // namespace platform::opl
