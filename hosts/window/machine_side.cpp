// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/machine_side.h"

#include <algorithm>
#include <iostream>

namespace hosts::sdl {
namespace {

// Sound is handed over with every frame (14.3 ms of machine time), at the
// wake-up that delivers the frame, on the machine's thread: a display that
// is slow to draw does not hold it up. The device's queue is kept 20 ms deep
// before each hand-over (at least one and a half of the device's buffers),
// and started again when it passes 60 ms: with the device's own buffer,
// sound stays 30 to 45 ms behind the picture.
constexpr int kQueueTargetMs = 20;
constexpr int kQueueLimitMs = 60;

AudioPacer::Settings PacerSettings(const AudioDevice& device) {
  const auto rate = static_cast<std::size_t>(device.RateHz());
  const std::size_t target = std::max(rate * kQueueTargetMs / 1000, device.BufferFrames() * 3 / 2);
  return {target, std::max(rate * kQueueLimitMs / 1000, target * 2)};
}

}  // namespace

MachineSide::MachineSide(std::unique_ptr<AudioDevice> audio, Trace* trace, FrameMailbox& frames,
                         WindowInputQueue& input)
    : audio_(std::move(audio)),
      trace_(trace),
      frames_(frames),
      input_(input),
      pacer_(PacerSettings(*audio_)) {}

void MachineSide::Attach(platform::Machine& machine, const std::optional<std::string>& keysOut) {
  machine_ = &machine;
  if (keysOut) keyLog_ = std::make_unique<KeyLogWriter>(*keysOut, machine.config().seed);
  machine.AttachFrameSink(this);
  platform::OplChip& chip = trace_ ? trace_->Watch(chip_) : static_cast<platform::OplChip&>(chip_);
  machine.AttachChip(&chip);
  // Without a device nobody asks the chip for sound; it keeps its registers
  // and lets the unheard time pass.
  if (audio_->IsOpen()) {
    machine.AttachAudioSink(this, audio_->RateHz(), platform::Machine::kAudioWithFrames);
  }
}

void MachineSide::OnFrame(platform::VideoFrame& frame) {
  TakeWindowInput();
  frames_.Post(frame);
}

void MachineSide::OnAudio(std::span<const std::int16_t> samples, platform::Nanos until) {
  const std::size_t queued = audio_->QueuedFrames();
  pacer_.Pace(samples, queued, pacerOutput_);
  // The sound card's resampler does the pacer's stretching, in the same
  // filter that takes the chip's sound to the device's rate.
  machine_->SetAudioStretch(pacer_.Ratio());
  if (pacerOutput_.clearQueue) audio_->Clear();
  audio_->Queue(pacerOutput_.stereo);
  if (trace_) {
    trace_->Audio(until, queued, pacerOutput_.stereo.size() / 2, pacer_.Ratio(),
                  pacer_.Underruns() + pacer_.Overflows());
  }
}

// What the window's thread took from the window system since the last
// frame, at this frame's machine time.
void MachineSide::TakeWindowInput() {
  input_.TakeAll(inputs_);
  for (const WindowInput& input : inputs_) {
    switch (input.kind) {
      case WindowInput::Kind::kScanCode:
        if (keyLog_) keyLog_->Add(machine_->Now(), input.code);
        machine_->EnterScanCode(input.code);
        break;
      case WindowInput::Kind::kClose:
        machine_->RequestStop(0);
        break;
    }
  }
}

void MachineSide::DropKeyLog() {
  if (!keyLog_) return;
  std::cerr << "intro: the run was cut short; " << keyLog_->path().string() << " was not written\n";
  keyLog_.reset();
}

bool MachineSide::CloseKeyLog() {
  if (!keyLog_) return true;
  try {
    keyLog_->Close();
    std::cerr << "intro: wrote " << keyLog_->path().string() << " (" << keyLog_->CodesWritten()
              << " scan codes)\n";
    return true;
  } catch (const std::exception& e) {
    std::cerr << "intro: the key log is incomplete: " << e.what() << '\n';
    return false;
  }
}

}  // namespace hosts::sdl
