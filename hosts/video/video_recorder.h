// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "hosts/base/options.h"
#include "hosts/render/render.h"
#include "hosts/video/picture_layout.h"
#include "hosts/video/sharp_scaler.h"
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

  void OnFrame(const platform::VideoFrame& frame);
  void OnAudio(std::span<const std::int16_t> samples) { file_.WriteAudio(samples); }
  // The run ended at machine time `end`: the file is completed and named.
  void Finish(platform::Nanos end) { file_.Finish(end); }

  const VideoFile& file() const { return file_; }

 private:
  void DrawForSharing(platform::VideoMode mode, AVFrame& picture);

  RecordFormat format_;
  VideoFile file_;
  std::vector<std::uint8_t> indices_;
  render::PaletteRgb8 palette_{};
  // Sharing: per mode, the scalers of the luma's halves and of the
  // interleaved colour plane.
  struct SharingScalers {
    SharpScaler yTop;
    SharpScaler yBottom;
    SharpScaler colour;
  };
  std::array<std::optional<SharingScalers>, 2> scalers_;
};

}  // namespace hosts::video
