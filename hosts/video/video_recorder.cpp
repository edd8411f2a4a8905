#include "hosts/video/video_recorder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <stdexcept>

namespace hosts::video {
namespace {

constexpr int kScalerThreads = 4;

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

SwsContext* MakeScaler(render::FrameSize from) {
  SwsContext* scaler = sws_alloc_context();
  if (scaler == nullptr) throw std::bad_alloc();
  av_opt_set_int(scaler, "srcw", from.width, 0);
  av_opt_set_int(scaler, "srch", from.height, 0);
  av_opt_set_int(scaler, "src_format", AV_PIX_FMT_0RGB32, 0);
  av_opt_set_int(scaler, "dstw", kSharingFrame.width, 0);
  av_opt_set_int(scaler, "dsth", kSharingFrame.height, 0);
  av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
  av_opt_set_int(scaler, "threads", kScalerThreads, 0);
  if (sws_init_context(scaler, nullptr, nullptr) < 0) {
    sws_freeContext(scaler);
    throw std::runtime_error("cannot scale pictures for the video");
  }
  // High-definition video is coded with BT.709's colours.
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  return scaler;
}

}  // namespace

VideoRecorder::VideoRecorder(const std::filesystem::path& target, RecordFormat format,
                             std::optional<int> audioRateHz)
    : format_(format), file_(target, SettingsFor(format, audioRateHz)) {}

VideoRecorder::~VideoRecorder() {
  for (SwsContext* scaler : scalers_) sws_freeContext(scaler);
}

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
  const Placement enlargement = SharingEnlargement(mode);
  const render::FrameSize enlarged = EnlargedSize(mode, enlargement);
  enlarged_.resize(static_cast<std::size_t>(enlarged.width) *
                   static_cast<std::size_t>(enlarged.height));
  const auto stride = static_cast<std::ptrdiff_t>(enlarged.width * sizeof(std::uint32_t));
  auto* bytes = reinterpret_cast<std::uint8_t*>(enlarged_.data());
  DrawScaled(indices_, render::NativeSize(mode), palette_, enlargement, enlarged, bytes, stride);
  SwsContext*& scaler = scalers_[ModeSlot(mode)];
  if (scaler == nullptr) scaler = MakeScaler(enlarged);
  const std::uint8_t* const planes[] = {bytes};
  const int strides[] = {static_cast<int>(stride)};
  sws_scale(scaler, planes, strides, 0, enlarged.height, picture.data, picture.linesize);
}

}  // namespace hosts::video
