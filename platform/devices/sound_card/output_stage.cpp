// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/sound_card/output_stage.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform::sound_card {
namespace {

// Where a sound card's output capacitor sets in: well below anything heard, and
// quick enough (a time constant of 32 ms) that a step settles at once.
constexpr double kDcCornerHz = 5.0;

// Native samples taken from the chip at a time, so that a long render needs no
// more memory than a short one.
constexpr std::int64_t kNativeBlock = 4096;

constexpr float kPcmScale = 32768.0f;

std::int16_t ToPcm(float sample) {
  const double scaled = std::clamp(static_cast<double>(sample) * kPcmScale, -32768.0, 32767.0);
  return static_cast<std::int16_t>(std::lround(scaled));
}

}  // namespace

OutputStage::OutputStage(OplChip& chip, std::int64_t outputRateHz)
    : chip_(chip),
      outputRateHz_(outputRateHz),
      dcBlocker_(kDcCornerHz, static_cast<double>(opl::kNativeRateHz)),
      resampler_(opl::kNativeRateHz, outputRateHz) {}

void OutputStage::SetStretch(double stretch) {
  resampler_.SetStretch(stretch);
  stretch_ = stretch;
}

void OutputStage::FeedNative(std::int64_t end) {
  native_.clear();
  chip_.RenderSamples(end, native_);
  nativeFed_ = end;
  filtered_.clear();
  for (std::int16_t sample : native_) {
    filtered_.push_back(dcBlocker_.Filter(static_cast<float>(sample) / kPcmScale));
  }
  resampler_.Push(filtered_);
}

void OutputStage::RenderUntil(Nanos until, std::vector<std::int16_t>& out) {
  const std::int64_t unstretched = ScaleExact(until, outputRateHz_, kNanosPerSecond);
  if (unstretched <= unstretchedSamples_) return;
  // At a stretch of 1 the extra stays exactly 0, and the count exactly the
  // rate's.
  stretchedExtra_ += static_cast<double>(unstretched - unstretchedSamples_) * (stretch_ - 1.0);
  unstretchedSamples_ = unstretched;
  const std::int64_t target = unstretched + static_cast<std::int64_t>(std::floor(stretchedExtra_));

  // Every native sample before the one `until` falls on is final.
  const std::int64_t nativeEnd = opl::NativeSampleAt(until);
  while (true) {
    const std::size_t count =
        std::min(static_cast<std::size_t>(target - outputSamples_), resampler_.Ready());
    for (float sample : resampler_.Take(count)) out.push_back(ToPcm(sample));
    outputSamples_ += static_cast<std::int64_t>(count);
    if (nativeFed_ >= nativeEnd) break;
    FeedNative(std::min(nativeEnd, nativeFed_ + kNativeBlock));
  }
  if (outputSamples_ != target) {
    throw std::logic_error("the resampler's delay is shorter than its filter's reach");
  }
}

}  // namespace platform::sound_card
