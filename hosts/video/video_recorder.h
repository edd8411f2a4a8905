// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "hosts/base/options.h"
#include "hosts/video/video_file.h"

namespace hosts::video {

// A whole run as one video file: every frame the machine hands over, text and
// mode 13h alike, at its machine time, and the sound beside it. `.mkv` keeps
// every pixel (indexed PNG pictures, FLAC); `.mp4` is for sharing (H.264,
// AAC, 1440 x 1080).
class VideoRecorder {
 public:
  // `audioRateHz` empty: a silent video. Throws std::runtime_error when the
  // file cannot be started (it exists, its folder cannot be written, the
  // encoders are missing).
  VideoRecorder(const std::filesystem::path& target, RecordFormat format,
                std::optional<int> audioRateHz);
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  void OnFrame(const platform::VideoFrame& frame) { file_.WritePicture(frame); }
  void OnAudio(std::span<const std::int16_t> samples) { file_.WriteAudio(samples); }
  // The run ended at machine time `end`: the file is completed and named.
  void Finish(platform::Nanos end) { file_.Finish(end); }

  const VideoFile& file() const { return file_; }

 private:
  VideoFile file_;
};

}  // namespace hosts::video
