// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/opl/opl2_chip.h"

#include <algorithm>

#include "platform/devices/ports.h"

// The emulator's header has no C++ guard; the library exports plain C names.
extern "C" {
#include <adplug/nukedopl.h>
}

namespace platform::opl {
namespace {

// Port writes pick a register, then give its value. Timer registers act at once on machine time,
// while the others queue with their chip sample and reach the emulator in order as RenderSamples
// generates up to them. The queue is worked from its front, so callers must pass times that do not
// run backwards. When it fills up, it is applied at once and the samples skipped that way go out
// as zeros.
constexpr std::uint8_t kRegWaveformLast = kRegWaveform + kOperatorSlots - 1;

}  // namespace

struct Opl2Chip::Engine {
  opl3_chip chip;
};

void Opl2Chip::Timer::Start(Nanos at) {
  running = true;
  nextOverflow = at + stepNs * (256 - preset);
}

// Steps over all overflows since the last call in one go, so several still give a single true.
// With preset 255 on timer 1 the period is 80 us: due at 80 and asked at 250, it adds (170 / 80 +
// 1) * 80 = 240 and is next due at 320.
bool Opl2Chip::Timer::Advance(Nanos at) {
  if (!running || at < nextOverflow) return false;
  const Nanos periodNs = stepNs * (256 - preset);
  nextOverflow += ((at - nextOverflow) / periodNs + 1) * periodNs;
  return true;
}

Opl2Chip::Opl2Chip() : engine_(std::make_unique<Engine>()) {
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
      // Overflows up to now must be judged by the old masks and start bits, and flagged before a
      // reset clears them.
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
        // Only a stopped timer starts: writing a set start bit again leaves the running count
        // alone.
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
  // Advance comes first in the test, so a masked timer still moves on and its overflow does not
  // show up after unmasking.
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
    // Kept even while wave select is off, so that setting the enable bit later can restore it.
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
    // The emulator is not run for the skipped span: with 1000 samples generated and the last write
    // at 5000, generation resumes at 5000.
    nativeGenerated_ = std::max(nativeGenerated_, pending_.back().sample);
  }
  pending_.clear();
  pendingDone_ = 0;
}

std::int16_t Opl2Chip::GenerateNativeSample() {
  // A write for sample n must be applied before n is generated, hence <=.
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

void Opl2Chip::RenderSamples(std::int64_t end, std::vector<std::int16_t>& out) {
  for (; nativeRendered_ < end; ++nativeRendered_) {
    out.push_back(nativeRendered_ < nativeGenerated_ ? std::int16_t{0} : GenerateNativeSample());
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingDone_));
  pendingDone_ = 0;
}

}  // namespace platform::opl
