// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/keylog/key_log.h"
#include "hosts/window/frame_mailbox.h"
#include "hosts/window/sdl_audio_device.h"
#include "hosts/window/sdl_audio_pacer.h"
#include "hosts/window/sdl_trace.h"
#include "hosts/window/window_input.h"
#include "platform/devices/opl/opl2_chip.h"
#include "platform/machine/machine.h"
#include "platform/time/clock.h"

namespace hosts::sdl {

// The window host on the machine's thread: the machine's real clock, its
// frame and sound sinks, its chip, the sound device's queue kept steady by
// the pacer, and the keys and the close that the window's thread sent, each
// entered at the next frame (and logged with --keys-out). It never waits for
// the window: frames go into the mailbox, input comes out of the queue.
class MachineSide final : public platform::FrameSink, public platform::AudioSink {
 public:
  // `trace` may be null; its sound and chip lines are this side's.
  MachineSide(std::unique_ptr<AudioDevice> audio, Trace* trace, FrameMailbox& frames,
              WindowInputQueue& input);

  platform::Clock& clock() { return clock_; }
  // Before the run. `keysOut`: the key log to write.
  void Attach(platform::Machine& machine, const std::optional<std::string>& keysOut);

  void OnFrame(platform::VideoFrame& frame) override;
  void OnAudio(std::span<const std::int16_t> samples, platform::Nanos until) override;

  // After the run. False, after a line on standard error, when the key log
  // could not be written whole.
  bool CloseKeyLog();
  // After a run cut short: the key log's partial file goes, after a line on
  // standard error.
  void DropKeyLog();
  // The sound's rate; 0 when the run is silent.
  int AudioRateHz() const { return audio_->IsOpen() ? audio_->RateHz() : 0; }

 private:
  void TakeWindowInput();

  std::unique_ptr<AudioDevice> audio_;
  Trace* trace_;
  FrameMailbox& frames_;
  WindowInputQueue& input_;
  AudioPacer pacer_;
  AudioPacer::Output pacerOutput_;
  platform::opl::Opl2Chip chip_;
  platform::RealClock clock_;
  platform::Machine* machine_ = nullptr;
  std::unique_ptr<KeyLogWriter> keyLog_;  // --keys-out
  std::vector<WindowInput> inputs_;
};

}  // namespace hosts::sdl
