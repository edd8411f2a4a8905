#include "platform/devices/opl/opl2_chip.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/devices/ports.h"

// The emulator's header has no C++ guard; the library exports plain C names.
extern "C" {
#include <adplug/nukedopl.h>
}

namespace platform::opl {
namespace {

constexpr std::uint8_t kRegWaveformLast = kRegWaveform + kOperatorSlots - 1;

// Where a sound card's output capacitor sets in: well below anything heard, and
// quick enough (a time constant of 32 ms) that a step settles at once.
constexpr double kDcCornerHz = 5.0;

// Native samples the output stage takes at a time, so that a long render
// needs no more memory than a short one.
constexpr std::int64_t kNativeBlock = 4096;

constexpr float kPcmScale = 32768.0f;

std::int16_t ToPcm(float sample) {
  const double scaled = std::clamp(static_cast<double>(sample) * kPcmScale, -32768.0, 32767.0);
  return static_cast<std::int16_t>(std::lround(scaled));
}

}  // namespace

struct Opl2Chip::Engine {
  opl3_chip chip;
};

void Opl2Chip::Timer::Start(Nanos at) {
  running = true;
  nextOverflow = at + stepNs * (256 - preset);
}

bool Opl2Chip::Timer::Advance(Nanos at) {
  if (!running || at < nextOverflow) return false;
  const Nanos periodNs = stepNs * (256 - preset);
  nextOverflow += ((at - nextOverflow) / periodNs + 1) * periodNs;
  return true;
}

Opl2Chip::Opl2Chip(std::int64_t outputRateHz)
    : engine_(std::make_unique<Engine>()),
      outputRateHz_(outputRateHz),
      dcBlocker_(kDcCornerHz, static_cast<double>(kNativeRateHz)),
      resampler_(kNativeRateHz, outputRateHz) {
  OPL3_Reset(&engine_->chip, static_cast<Bit32u>(kNativeRateHz));
}

Opl2Chip::~Opl2Chip() = default;

void Opl2Chip::SetStretch(double stretch) {
  resampler_.SetStretch(stretch);
  stretch_ = stretch;
}

void Opl2Chip::WritePort(std::uint16_t port, std::uint8_t value, Nanos at) {
  if (port == ports::kOplIndex) {
    index_ = value;
  } else if (port == ports::kOplData) {
    WriteRegister(index_, value, at);
  }
}

std::uint8_t Opl2Chip::ReadPort(std::uint16_t port, Nanos at) {
  // Only the index port reads back (the status); the data port is write-only.
  if (port != ports::kOplIndex) return 0xFF;
  UpdateTimers(at);
  return static_cast<std::uint8_t>(timerFlags_ | kStatusOpl2IdleBits);
}

void Opl2Chip::WriteRegister(std::uint8_t reg, std::uint8_t value, Nanos at) {
  switch (reg) {
    case kRegTimer1:
      timer1_.preset = value;
      return;
    case kRegTimer2:
      timer2_.preset = value;
      return;
    case kRegTimerControl:
      UpdateTimers(at);
      if (value & kTimerIrqReset) {
        // The reset write clears the flags and changes nothing else.
        timerFlags_ = 0;
        return;
      }
      timerControl_ = value;
      if (!(value & kTimer1Start)) {
        timer1_.running = false;
      } else if (!timer1_.running) {
        timer1_.Start(at);
      }
      if (!(value & kTimer2Start)) {
        timer2_.running = false;
      } else if (!timer2_.running) {
        timer2_.Start(at);
      }
      return;
    default:
      break;
  }
  pending_.push_back(PendingWrite{NativeSampleAt(at), reg, value});
  if (pending_.size() - pendingDone_ >= kMaxPendingWrites) ApplyPendingNow();
}

void Opl2Chip::UpdateTimers(Nanos at) {
  if (timer1_.Advance(at) && !(timerControl_ & kTimer1Mask)) {
    timerFlags_ |= kStatusTimer1 | kStatusIrq;
  }
  if (timer2_.Advance(at) && !(timerControl_ & kTimer2Mask)) {
    timerFlags_ |= kStatusTimer2 | kStatusIrq;
  }
}

void Opl2Chip::ApplyToEngine(std::uint8_t reg, std::uint8_t value) {
  opl3_chip* chip = &engine_->chip;
  if (reg == kRegTest) {
    const bool enabled = (value & kWaveSelectEnable) != 0;
    if (enabled == waveSelectEnabled_) return;
    waveSelectEnabled_ = enabled;
    for (std::size_t k = 0; k < waveforms_.size(); ++k) {
      OPL3_WriteReg(chip, static_cast<Bit16u>(kRegWaveform + k),
                    enabled ? waveforms_[k] : std::uint8_t{0});
    }
    return;
  }
  if (reg >= kRegWaveform && reg <= kRegWaveformLast) {
    waveforms_[reg - kRegWaveform] = value;
    OPL3_WriteReg(chip, reg, waveSelectEnabled_ ? value : std::uint8_t{0});
    return;
  }
  OPL3_WriteReg(chip, reg, value);
}

void Opl2Chip::ApplyPendingNow() {
  for (std::size_t k = pendingDone_; k < pending_.size(); ++k) {
    ApplyToEngine(pending_[k].reg, pending_[k].value);
  }
  if (!pending_.empty()) {
    nativeGenerated_ = std::max(nativeGenerated_, pending_.back().sample);
  }
  pending_.clear();
  pendingDone_ = 0;
}

std::int16_t Opl2Chip::GenerateNativeSample() {
  while (pendingDone_ < pending_.size() && pending_[pendingDone_].sample <= nativeGenerated_) {
    ApplyToEngine(pending_[pendingDone_].reg, pending_[pendingDone_].value);
    ++pendingDone_;
  }
  Bit16s frame[2] = {0, 0};
  OPL3_Generate(&engine_->chip, frame);
  ++nativeGenerated_;
  // In OPL2 mode both outputs carry the same mix.
  return frame[0];
}

void Opl2Chip::FeedNative(std::int64_t end) {
  nativeBlock_.clear();
  for (; nativeFed_ < end; ++nativeFed_) {
    const float sample = nativeFed_ < nativeGenerated_
                             ? 0.0f
                             : static_cast<float>(GenerateNativeSample()) / kPcmScale;
    nativeBlock_.push_back(dcBlocker_.Filter(sample));
  }
  resampler_.Push(nativeBlock_);
}

void Opl2Chip::RenderUntil(Nanos until, std::vector<std::int16_t>& out) {
  const std::int64_t unstretched = ScaleExact(until, outputRateHz_, kNanosPerSecond);
  if (unstretched <= unstretchedSamples_) return;
  // At a stretch of 1 the extra stays exactly 0, and the count exactly the
  // rate's.
  stretchedExtra_ += static_cast<double>(unstretched - unstretchedSamples_) * (stretch_ - 1.0);
  unstretchedSamples_ = unstretched;
  const std::int64_t target = unstretched + static_cast<std::int64_t>(std::floor(stretchedExtra_));

  // Every native sample before the one `until` falls on is final: a write
  // stamped `until` or later lands on that one or after it.
  const std::int64_t nativeEnd = NativeSampleAt(until);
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
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingDone_));
  pendingDone_ = 0;
}

}  // namespace platform::opl
