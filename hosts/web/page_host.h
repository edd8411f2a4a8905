#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/keys/host_keyboard.h"
#include "hosts/web/phase_hashes.h"
#include "platform/machine/machine.h"

namespace hosts::web {

// The host in the page: the machine's frames for the canvas, its sound for
// Web Audio, the browser's keys for its keyboard. On the virtual clock it
// hashes what the run showed and played instead of playing it.
class PageHost final : public platform::FrameSink, public platform::AudioSink {
 public:
  // `audioRateHz` 0: the page has no sound.
  PageHost(bool virtualClock, std::int64_t audioRateHz);

  void Attach(platform::Machine& machine, platform::OplChip& chip);

  void OnFrame(platform::VideoFrame& frame) override;
  void OnAudio(std::span<const std::int16_t> samples, platform::Nanos until) override;

  // A key from the browser by its KeyboardEvent.code, with the browser's
  // modifiers and locks at that event: only queued, for the machine to take
  // at its next frame, so the page never waits on a machine that is in a
  // wait. False when the PC has no such key, which the browser may keep.
  bool KeyDown(std::string_view code, const HostKeyState& state);
  void KeyUp(std::string_view code);

  // Draws the newest frame, if there is one the canvas has not shown, as RGBA
  // pixels at the mode's native size. Returns whether it drew.
  bool Present();
  const std::vector<std::uint8_t>& Pixels() const { return rgba_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  const PhaseHashes* hashes() const { return hashes_ ? &*hashes_ : nullptr; }

 private:
  platform::Machine* machine_ = nullptr;
  std::int64_t audioRateHz_;
  std::optional<PhaseHashes> hashes_;
  // The keys' codes wait for the next frame, where the window host enters
  // them too: the machine takes them between its own steps, never in a wait.
  HostKeyboard keyboard_;
  std::vector<platform::ScanCode> codes_;

  platform::VideoFrame latest_;
  bool fresh_ = false;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint8_t> rgba_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace hosts::web
