// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/video_recorder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <future>
#include <stdexcept>

namespace hosts::video {
namespace {

VideoSettings SettingsFor(RecordFormat format, std::optional<int> audioRateHz) {
  VideoSettings settings;
  if (format == RecordFormat::kMatroska) {
    settings.container = "matroska";
    settings.videoEncoder = "ffv1";
    // 0x00RRGGBB words, as DrawScaled writes them.
    settings.pixelFormat = AV_PIX_FMT_0RGB32;
    settings.width = kLosslessFrame.width;
    settings.height = kLosslessFrame.height;
    settings.aspectNumerator = kLosslessAspectNumerator;
    settings.aspectDenominator = kLosslessAspectDenominator;
    // FFV1 codes each picture alone: twelve at once keep the recording well
    // ahead of real time.
    settings.parallelPictures = 12;
    settings.audioEncoder = audioRateHz ? "flac" : "";
  } else {
    settings.container = "mp4";
    settings.videoEncoder = "libx264";
    settings.pixelFormat = AV_PIX_FMT_YUV420P;
    settings.width = kSharingFrame.width;
    settings.height = kSharingFrame.height;
    settings.audioEncoder = audioRateHz ? "aac" : "";
  }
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
  render::RenderFrame(frame, indices_);
  palette_ = render::DacToRgb8(frame.dac);
  AVFrame& picture = file_.NextPicture();
  if (format_ == RecordFormat::kMatroska) {
    DrawScaled(indices_, size, palette_, LosslessPlacement(frame.mode), kLosslessFrame,
               picture.data[0], picture.linesize[0]);
  } else {
    DrawForSharing(frame.mode, picture);
  }
  file_.WritePicture(frame.time);
}

void VideoRecorder::DrawForSharing(platform::VideoMode mode, AVFrame& picture) {
  std::optional<SharingScalers>& scalers = scalers_[ModeSlot(mode)];
  const render::FrameSize native = render::NativeSize(mode);
  if (!scalers) {
    scalers.emplace(SharingScalers{{native, kSharingFrame},
                                   {native, kSharingFrame},
                                   {native, kSharingChroma},
                                   {native, kSharingChroma}});
  }
  const YuvTables tables = Bt709Tables(palette_);
  // The luma's two halves and the colour planes are scaled side by side: the
  // machine waits for the picture, so its scaling is kept short.
  const int half = kSharingFrame.height / 2;
  auto bottom = std::async(std::launch::async, [&] {
    scalers->yBottom.Scale(indices_, tables.y, picture.data[0], picture.linesize[0], half,
                           kSharingFrame.height);
  });
  auto u = std::async(std::launch::async, [&] {
    scalers->u.Scale(indices_, tables.u, picture.data[1], picture.linesize[1]);
  });
  auto v = std::async(std::launch::async, [&] {
    scalers->v.Scale(indices_, tables.v, picture.data[2], picture.linesize[2]);
  });
  scalers->yTop.Scale(indices_, tables.y, picture.data[0], picture.linesize[0], 0, half);
  bottom.get();
  u.get();
  v.get();
}

}  // namespace hosts::video
