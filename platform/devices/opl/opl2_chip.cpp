#include "platform/devices/opl/opl2_chip.h"

#include <algorithm>
#include <stdexcept>

#include "platform/devices/ports.h"

// The emulator's header has no C++ guard; the library exports plain C names.
extern "C" {
#include <adplug/nukedopl.h>
}

namespace platform::opl {
namespace {

constexpr std::uint8_t kRegWaveformLast = kRegWaveform + kOperatorSlots - 1;

// Native samples between the newest one an output sample uses and the point it
// stands for.
constexpr std::int64_t kResamplerDelay = 3;

std::int16_t CubicInterpolate(std::int32_t y0, std::int32_t y1, std::int32_t y2, std::int32_t y3,
                              double t) {
  const double a = 0.5 * (3.0 * (y1 - y2) + y3 - y0);
  const double b = 2.0 * y0 - 5.0 * y1 + 4.0 * y2 - y3;
  const double c = 0.5 * (y2 - y0);
  const double y = ((a * t + 0.5 * b) * t + c) * t + y1;
  return static_cast<std::int16_t>(std::clamp(y, -32768.0, 32767.0));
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
    : engine_(std::make_unique<Engine>()), outputRateHz_(outputRateHz) {
  if (outputRateHz_ <= 0) throw std::invalid_argument("the chip's output rate must be positive");
  OPL3_Reset(&engine_->chip, static_cast<Bit32u>(kNativeRateHz));
}

Opl2Chip::~Opl2Chip() = default;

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

void Opl2Chip::GenerateNativeSample() {
  while (pendingDone_ < pending_.size() && pending_[pendingDone_].sample <= nativeGenerated_) {
    ApplyToEngine(pending_[pendingDone_].reg, pending_[pendingDone_].value);
    ++pendingDone_;
  }
  Bit16s frame[2] = {0, 0};
  OPL3_Generate(&engine_->chip, frame);
  // In OPL2 mode both outputs carry the same mix.
  const auto slot = static_cast<std::size_t>(nativeGenerated_ & 3);
  history_[slot] = frame[0];
  historyIndex_[slot] = nativeGenerated_;
  ++nativeGenerated_;
}

std::int32_t Opl2Chip::NativeSample(std::int64_t index) const {
  const auto slot = static_cast<std::size_t>(index & 3);
  return historyIndex_[slot] == index ? history_[slot] : 0;
}

void Opl2Chip::RenderUntil(Nanos until, std::vector<std::int16_t>& out) {
  const std::int64_t target = ScaleExact(until, outputRateHz_, kNanosPerSecond);
  if (target <= outputSamples_) return;

  // Output sample j stands for native position j * 49716 / rate - delay.
  __extension__ using Wide = __int128;
  const Wide position = static_cast<Wide>(outputSamples_) * kNativeRateHz;
  auto native = static_cast<std::int64_t>(position / outputRateHz_);
  auto remainder = static_cast<std::int64_t>(position % outputRateHz_);
  const double perRemainder = 1.0 / static_cast<double>(outputRateHz_);

  for (std::int64_t j = outputSamples_; j < target; ++j) {
    while (nativeGenerated_ < native) GenerateNativeSample();
    const std::int64_t base = native - kResamplerDelay;
    out.push_back(CubicInterpolate(NativeSample(base - 1), NativeSample(base),
                                   NativeSample(base + 1), NativeSample(base + 2),
                                   static_cast<double>(remainder) * perRemainder));
    remainder += kNativeRateHz;
    while (remainder >= outputRateHz_) {
      remainder -= outputRateHz_;
      ++native;
    }
  }
  outputSamples_ = target;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingDone_));
  pendingDone_ = 0;
}

}  // namespace platform::opl
