// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/page_host.h"

#include <utility>

#include "hosts/base/version.h"
#include "hosts/render/render.h"
#include "hosts/web/browser_keys.h"
#include "hosts/web/page_bridge.h"

namespace hosts::web {

// The virtual run hashes its sound at the native run's rate; the real one
// plays at the page's.
PageHost::PageHost(bool virtualClock)
    : audioRateHz_(virtualClock ? kHashedAudioRateHz : std::int64_t{page_start_audio()}) {
  if (virtualClock) hashes_.emplace(audioRateHz_);
}

platform::Clock& PageHost::clock() {
  if (hashes_) return virtualClock_;
  return pageClock_;
}

void PageHost::Attach(platform::Machine& machine) {
  machine_ = &machine;
  machine.AttachFrameSink(this);
  machine.AttachChip(&chip_);
  if (hashes_) {
    machine.AttachAudioSink(this, audioRateHz_, kHashedAudioPeriodNs);
  } else if (audioRateHz_ > 0) {
    // With every frame: the page wakes for frames anyway, and the worklet's
    // queue is fed as often as the display is.
    machine.AttachAudioSink(this, audioRateHz_, platform::Machine::kAudioWithFrames);
  }
}

int PageHost::Run(const std::function<int()>& runMachine) {
  if (hashes_) {
    page_status((std::string("Running intro ") + kVersion + " on the virtual clock…").c_str(), 0);
  }
  // The page draws and sends keys only while the machine it reaches is there;
  // the last frame is drawn before it goes.
  struct Published {
    explicit Published(PageHost* host) { running_ = host; }
    ~Published() {
      page_show_frame();
      running_ = nullptr;
    }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;
  } published(this);
  return runMachine();
}

void PageHost::ReportStop(const std::string& why) {
  stopped_ = true;
  page_status(("The run was stopped: " + why).c_str(), 1);
}

// The page keeps the run's last frame: the screen the PC is left with.
platform::Nanos PageHost::TimeShownAfterTheEnd() const { return kScreenLeftBehindNs; }

int PageHost::Finish(platform::Machine& machine, const RunEnd& end) {
  const int exitCode = end.exitCode;
  // A stopped run's figures would be of a run cut short: the status says why.
  if (stopped_) return exitCode;
  if (hashes_) {
    machine.FlushAudio();
    page_report(hashes_->Json(exitCode).c_str());
  }
  page_status((std::string("intro ") + kVersion + " has ended (exit code " +
               std::to_string(exitCode) + ").")
                  .c_str(),
              0);
  page_run_ended();
  return exitCode;
}

void PageHost::OnFrame(platform::VideoFrame& frame) {
  if (hashes_) hashes_->OnFrame(frame);
  // A picture like the one kept costs the page nothing: most of the banner's
  // and the credits' frames, and the picture while the intro waits.
  const bool changed = !render::RendersAlike(latest_, frame);
  // Kept by taking its buffers, not by a copy of them.
  std::swap(latest_, frame);
  if (changed && !fresh_) {
    fresh_ = true;
    page_frame_ready();
  }
  for (const platform::ScanCode code : codes_) machine_->EnterScanCode(code);
  codes_.clear();
}

void PageHost::OnAudio(std::span<const std::int16_t> samples, platform::Nanos until) {
  if (hashes_) {
    hashes_->OnAudio(samples, until);
    return;
  }
  page_play_audio(samples.data(), static_cast<int>(samples.size()));
}

bool PageHost::KeyDown(std::string_view code, const HostKeyState& state) {
  const auto key = PcKeyFor(code);
  if (key) keyboard_.KeyDown(*key, state, codes_);
  return key.has_value();
}

void PageHost::KeyUp(std::string_view code) {
  if (const auto key = PcKeyFor(code)) keyboard_.KeyUp(*key, codes_);
}

bool PageHost::Present() {
  if (!fresh_) return false;
  fresh_ = false;
  const render::FrameSize size = render::NativeSize(latest_.mode);
  width_ = size.width;
  height_ = size.height;
  const auto count = static_cast<std::size_t>(size.width * size.height);
  indices_.resize(count);
  const render::PaletteRgb8 palette = render::RenderFrame(latest_, indices_);
  rgba_.resize(count * 4);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t colour = std::size_t{indices_[k]} * 3;
    rgba_[k * 4] = palette[colour];
    rgba_[k * 4 + 1] = palette[colour + 1];
    rgba_[k * 4 + 2] = palette[colour + 2];
    rgba_[k * 4 + 3] = 0xFF;
  }
  return true;
}

}  // namespace hosts::web
