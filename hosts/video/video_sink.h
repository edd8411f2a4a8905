// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "hosts/base/options.h"
#include "platform/devices/vga/frame.h"
#include "platform/time/time.h"

namespace hosts::video {

// A whole run as one video file (VideoRecorder), as the headless host sees
// it. The encoders' libraries come with the module that records it
// (intro-video.so), loaded only when a video is recorded: a run without one,
// and every window, starts without them, some 50 ms sooner and 24 MB lighter.
class VideoSink {
 public:
  virtual ~VideoSink() = default;
  virtual void OnFrame(const platform::VideoFrame& frame) = 0;
  virtual void OnAudio(std::span<const std::int16_t> samples) = 0;
  // The run ended at machine time `end`: the file is completed and named.
  // Destroyed before, it leaves no file.
  virtual void Finish(platform::Nanos end) = 0;
  virtual const std::filesystem::path& Target() const = 0;
  virtual std::uint64_t PicturesWritten() const = 0;
  virtual std::uint64_t SamplesWritten() const = 0;
};

// Loads the module and starts the file (`audioRateHz` empty: a silent
// video). Throws std::runtime_error when the module does not load or the
// file cannot be started.
std::unique_ptr<VideoSink> OpenVideoSink(const std::filesystem::path& target, RecordFormat format,
                                         std::optional<int> audioRateHz);

// What the module exports for OpenVideoSink, by this name.
inline constexpr char kOpenVideoSinkSymbol[] = "intro_open_video_sink";
using OpenVideoSinkFunction = void (*)(const std::filesystem::path& target, RecordFormat format,
                                       std::optional<int> audioRateHz,
                                       std::unique_ptr<VideoSink>& sink);

}  // namespace hosts::video
