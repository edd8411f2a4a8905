// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/video_recorder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <future>
#include <stdexcept>

namespace hosts::video {
namespace {

// Both modes refresh at 70.086 Hz: 25.175 MHz / (800 x 449) and
// 28.322 MHz / (900 x 449) part in the sixth digit.
constexpr AVRational kRefreshRate{35043, 500};

VideoSettings SettingsFor(RecordFormat format, std::optional<int> audioRateHz) {
  VideoSettings settings;
  if (format == RecordFormat::kMatroska) {
    settings.container = "matroska";
    // PNG keeps the palette indices and the palette of every picture, and
    // deflate makes little of the blocks. (FFV1 keeps 148 bytes a pixel aside
    // for each encoder's worst case: 170 MB at this size.)
    settings.videoEncoder = "png";
    settings.pixelFormat = AV_PIX_FMT_PAL8;
    settings.width = kLosslessFrame.width;
    settings.height = kLosslessFrame.height;
    settings.aspectNumerator = kLosslessAspectNumerator;
    settings.aspectDenominator = kLosslessAspectDenominator;
    // A PNG stands alone: twelve at once keep the recording well ahead of
    // real time.
    settings.parallelPictures = 12;
    settings.audioEncoder = audioRateHz ? "flac" : "";
  } else {
    settings.container = "mp4";
    settings.videoEncoder = "libx264";
    // x264 keeps its colour interleaved: handed over so, it is spared a pass
    // on the thread that feeds it.
    settings.pixelFormat = AV_PIX_FMT_NV12;
    settings.width = kSharingFrame.width;
    settings.height = kSharingFrame.height;
    settings.audioEncoder = audioRateHz ? "aac" : "";
  }
  settings.frameRateNumerator = kRefreshRate.num;
  settings.frameRateDenominator = kRefreshRate.den;
  settings.audioRateHz = audioRateHz.value_or(0);
  return settings;
}

std::size_t ModeSlot(platform::VideoMode mode) {
  return mode == platform::VideoMode::kGraphics320x200 ? 1 : 0;
}

}  // namespace

VideoRecorder::VideoRecorder(const std::filesystem::path& target, RecordFormat format,
                             std::optional<int> audioRateHz)
    : format_(format), file_(target, SettingsFor(format, audioRateHz)) {}

void VideoRecorder::OnFrame(const platform::VideoFrame& frame) {
  const render::FrameSize size = render::NativeSize(frame.mode);
  indices_.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  palette_ = render::RenderFrame(frame, indices_);
  AVFrame& picture = file_.NextPicture();
  if (format_ == RecordFormat::kMatroska) {
    DrawLossless(indices_, frame.mode, picture.data[0], picture.linesize[0]);
    // The palette as FFmpeg keeps it: 0xAARRGGBB words, opaque.
    auto* colours = reinterpret_cast<std::uint32_t*>(picture.data[1]);
    for (std::size_t i = 0; i < 256; ++i) {
      colours[i] = 0xFF000000u | static_cast<std::uint32_t>(palette_[i * 3]) << 16 |
                   static_cast<std::uint32_t>(palette_[i * 3 + 1]) << 8 | palette_[i * 3 + 2];
    }
  } else {
    DrawForSharing(frame.mode, picture);
  }
  file_.WritePicture(frame.time);
}

void VideoRecorder::DrawForSharing(platform::VideoMode mode, AVFrame& picture) {
  std::optional<SharingScalers>& scalers = scalers_[ModeSlot(mode)];
  const render::FrameSize native = render::NativeSize(mode);
  if (!scalers) {
    constexpr int kInterleaved = 2;
    scalers.emplace(SharingScalers{
        {native, kSharingFrame}, {native, kSharingFrame}, {native, kSharingChroma, kInterleaved}});
  }
  const YuvTables tables = Bt709Tables(palette_);
  // The luma's two halves and the colour planes are scaled side by side: the
  // machine waits for the picture, so its scaling is kept short.
  const int half = kSharingFrame.height / 2;
  auto bottom = std::async(std::launch::async, [&] {
    scalers->yBottom.Scale(indices_, tables.y, picture.data[0], picture.linesize[0], half,
                           kSharingFrame.height);
  });
  // U and V share their rows (NV12): one task writes both, so that two
  // threads do not contend for the same cache lines.
  auto colour = std::async(std::launch::async, [&] {
    scalers->colour.Scale(indices_, tables.u, picture.data[1], picture.linesize[1]);
    scalers->colour.Scale(indices_, tables.v, picture.data[1] + 1, picture.linesize[1]);
  });
  scalers->yTop.Scale(indices_, tables.y, picture.data[0], picture.linesize[0], 0, half);
  bottom.get();
  colour.get();
}

}  // namespace hosts::video
