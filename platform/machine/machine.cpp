// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/machine/machine.h"

#include <stdexcept>

#include "platform/bios/bios_data_area.h"

namespace platform {
namespace {

// Sound handed to the host may go out this much late on the real clock,
// sharing a wake-up with the next event.
constexpr Nanos kAudioSlackNs = 2 * kNanosPerMillisecond;

std::optional<std::uint32_t> FixedSeed(const MachineConfig& config) {
  if (!config.fixedSeed) return std::nullopt;
  return config.seed;
}

}  // namespace

Machine::Machine(Clock& clock, MachineConfig config)
    : config_(config),
      timeline_(clock, config.timeLimit),
      vga_(timeline_),
      pit_(timeline_),
      keyboard_(timeline_),
      oplSocket_(timeline_),
      bus_(timeline_),
      bios_(bus_, timeline_, pit_, keyboard_),
      dos_(bios_, timeline_, config.timeOfDayAtStart),
      runtime_(dos_, timeline_, FixedSeed(config), config.heapBytes),
      console_(bios_, bus_, runtime_),
      pc_({timeline_, pit_, vga_, bus_, bios_, dos_, runtime_, console_}) {
  // The video memory and the DAC and status ports first: the software
  // reaches them most.
  for (const MemoryWindow& window : vga_.MemoryWindows()) bus_.Map(window);
  bus_.Connect(vga_);
  bus_.Connect(oplSocket_);
  bus_.Connect(keyboard_);
  vga_.SetScanOutListener(this);
  const auto ticks = static_cast<std::uint32_t>(
      ScaleExact(config.timeOfDayAtStart, kPitInputHz, kPitTickDivisor * kNanosPerSecond) %
      memory::kTicksPerDay);
  bios_.PowerOn(ticks);
}

void Machine::AttachChip(OplChip* chip) {
  chip_ = chip;
  oplSocket_.Insert(chip);
  ConnectAudio();
}

void Machine::ConnectAudio() {
  if (chip_ && audioSink_) {
    audioOut_.emplace(*chip_, audioRateHz_);
  } else {
    audioOut_.reset();
  }
}

void Machine::SetAudioStretch(double stretch) {
  if (!audioOut_) throw std::logic_error("no sound to stretch: attach a chip and a sink first");
  audioOut_->SetStretch(stretch);
}

void Machine::OnModeSet(Nanos at) {
  if (audioPeriodNs_ == kAudioWithFrames) FlushAudioUntil(at);
}

void Machine::OnScanOutEnd(Nanos at) {
  if (audioPeriodNs_ == kAudioWithFrames) FlushAudioUntil(at);
  if (!frameSink_) return;
  vga_.CaptureFrame(at, frame_);
  frameSink_->OnFrame(frame_);
}

void Machine::AttachAudioSink(AudioSink* sink, std::int64_t rateHz, Nanos periodNs) {
  audioSink_ = sink;
  audioRateHz_ = rateHz;
  audioPeriodNs_ = periodNs;
  ConnectAudio();
  if (periodNs == kAudioWithFrames) return;
  // One chain of hand-overs, whichever is attached first, the sink or the chip.
  if (audioSink_ && !audioScheduled_) {
    audioScheduled_ = true;
    ScheduleAudio(Now() + periodNs);
  }
}

void Machine::ScheduleAudio(Nanos at) {
  timeline_.Schedule(
      at,
      [this](Nanos when) {
        FlushAudioUntil(when);
        ScheduleAudio(when + audioPeriodNs_);
      },
      kAudioSlackNs);
}

void Machine::FlushAudioUntil(Nanos until) {
  if (!audioOut_) return;
  audioBuffer_.clear();
  audioOut_->RenderUntil(until, audioBuffer_);
  audioSink_->OnAudio(audioBuffer_, until);
}

}  // namespace platform
