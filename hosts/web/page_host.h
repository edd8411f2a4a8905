// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/base/host.h"
#include "hosts/keys/host_keyboard.h"
#include "hosts/web/page_clock.h"
#include "hosts/web/phase_hashes.h"
#include "platform/devices/opl/opl2_chip.h"
#include "platform/machine/machine.h"

namespace hosts::web {

// The host in the page: the machine's frames for the canvas, its sound for
// Web Audio, the browser's keys for its keyboard, on the page's clock. On the
// virtual clock it hashes what the run showed and played instead of playing
// it, and reports the hashes when the run ends.
class PageHost final : public Host, public platform::FrameSink, public platform::AudioSink {
 public:
  // On the page's clock the page's sound is started first: the machine waits
  // for it before it is switched on.
  explicit PageHost(bool virtualClock);

  platform::Clock& clock() override;
  void Attach(platform::Machine& machine) override;
  int Run(const std::function<int()>& runMachine) override;
  void ReportStop(const std::string& why) override;
  platform::Nanos TimeShownAfterTheEnd() const override;
  int Finish(platform::Machine& machine, const RunEnd& end) override;

  void OnFrame(platform::VideoFrame& frame) override;
  void OnAudio(std::span<const std::int16_t> samples, platform::Nanos until) override;

  // The host whose machine runs, which the page's calls reach
  // (page_exports.cpp); null before and after, when they find nothing to draw
  // or to type into.
  static PageHost* Running() { return running_; }

  // A key from the browser by its KeyboardEvent.code, with the browser's
  // modifiers and locks at that event: only queued, for the machine to take
  // at its next frame, so the page never waits on a machine that is in a
  // wait. False when the PC has no such key, which the browser may keep.
  bool KeyDown(std::string_view code, const HostKeyState& state);
  void KeyUp(std::string_view code);

  // Draws the newest frame, if there is one the canvas has not shown, as RGBA
  // pixels at the mode's native size. Returns whether it drew. The page asks
  // when page_frame_ready tells it of a new picture, and when it is shown
  // again after it was hidden.
  bool Present();
  const std::vector<std::uint8_t>& Pixels() const { return rgba_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  static inline PageHost* running_ = nullptr;

  PageClock pageClock_;
  YieldingVirtualClock virtualClock_;
  // 0: the page has no sound.
  std::int64_t audioRateHz_;
  platform::opl::Opl2Chip chip_;
  std::optional<PhaseHashes> hashes_;
  platform::Machine* machine_ = nullptr;
  bool stopped_ = false;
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
