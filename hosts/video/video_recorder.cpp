// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/video_recorder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "hosts/video/picture_layout.h"
#include "hosts/video/sharp_scaler.h"

namespace hosts::video {
namespace {

// Both modes refresh at 70.086 Hz: 25.175 MHz / (800 x 449) and
// 28.322 MHz / (900 x 449) part in the sixth digit.
constexpr AVRational kRefreshRate{35043, 500};

// Draws a frame as its palette indices at the mode's own size, then those
// into the file's picture.
class IndexedDrawer : public PictureDrawer {
 public:
  void Draw(const platform::VideoFrame& frame, AVFrame& out) final {
    const render::FrameSize size = render::NativeSize(frame.mode);
    indices_.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    DrawIndices(frame.mode, indices_, render::RenderFrame(frame, indices_), out);
  }

 private:
  virtual void DrawIndices(platform::VideoMode mode, std::span<const std::uint8_t> indices,
                           const render::PaletteRgb8& palette, AVFrame& out) = 0;

  std::vector<std::uint8_t> indices_;
};

// Every index, each pixel a whole block, with the frame's palette.
class LosslessDrawer final : public IndexedDrawer {
  void DrawIndices(platform::VideoMode mode, std::span<const std::uint8_t> indices,
                   const render::PaletteRgb8& palette, AVFrame& out) override {
    DrawLossless(indices, mode, out.data[0], out.linesize[0]);
    // The palette as FFmpeg keeps it: 0xAARRGGBB words, opaque.
    auto* colours = reinterpret_cast<std::uint32_t*>(out.data[1]);
    for (std::size_t i = 0; i < 256; ++i) {
      colours[i] = 0xFF000000u | static_cast<std::uint32_t>(palette[i * 3]) << 16 |
                   static_cast<std::uint32_t>(palette[i * 3 + 1]) << 8 | palette[i * 3 + 2];
    }
  }
};

// Sharp scaling to 1440 x 1080 in BT.709's Y and interleaved U and V (NV12).
class SharingDrawer final : public IndexedDrawer {
  void DrawIndices(platform::VideoMode mode, std::span<const std::uint8_t> indices,
                   const render::PaletteRgb8& palette, AVFrame& out) override {
    std::optional<Scalers>& scalers =
        scalers_[mode == platform::VideoMode::kGraphics320x200 ? 1 : 0];
    if (!scalers) {
      const render::FrameSize native = render::NativeSize(mode);
      constexpr int kInterleaved = 2;
      scalers.emplace(Scalers{{native, kSharingFrame}, {native, kSharingChroma, kInterleaved}});
    }
    const YuvTables tables = Bt709Tables(palette);
    scalers->luma.Scale(indices, tables.y, out.data[0], out.linesize[0]);
    scalers->colour.Scale(indices, tables.u, out.data[1], out.linesize[1]);
    scalers->colour.Scale(indices, tables.v, out.data[1] + 1, out.linesize[1]);
  }

  struct Scalers {
    SharpScaler luma;
    SharpScaler colour;
  };
  // Per mode: text, mode 13h.
  std::array<std::optional<Scalers>, 2> scalers_;
};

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
    settings.encoders = 12;
    settings.audioEncoder = audioRateHz ? "flac" : "";
  } else {
    settings.container = "mp4";
    settings.videoEncoder = "libx264";
    // x264 keeps its colour interleaved: handed over so, it is spared a pass
    // on the thread that feeds it.
    settings.pixelFormat = AV_PIX_FMT_NV12;
    settings.width = kSharingFrame.width;
    settings.height = kSharingFrame.height;
    // Two seconds between key pictures keep seeking quick. One x264 keeps
    // only four or five cores busy on these pictures whatever its threads,
    // so segments from one key picture to the next are coded at once, on
    // four threads each: on 15 cores three at once made 6.0-6.6 times real
    // time with the warm-up below where one encoder on twelve threads made
    // 4, for 545 MB at the peak against 343. Each encoder takes some 180 MB,
    // so a machine with fewer cores runs fewer at once; the file is the same
    // whatever the number, as each segment is coded alike.
    settings.keyInterval = 140;
    settings.threadsPerEncoder = 4;
    settings.encoders = std::clamp(
        static_cast<int>(std::thread::hardware_concurrency()) / settings.threadsPerEncoder, 1, 3);
    // A fresh x264 codes its first key picture coarser than a running one
    // (in the seed-1 run 41.1 dB against 41.8 over all frames); eight
    // pictures of warm-up first bring it to 41.7 for a tenth more CPU.
    settings.warmUpPictures = 8;
    settings.audioEncoder = audioRateHz ? "aac" : "";
  }
  settings.frameRateNumerator = kRefreshRate.num;
  settings.frameRateDenominator = kRefreshRate.den;
  settings.audioRateHz = audioRateHz.value_or(0);
  return settings;
}

DrawerFactory DrawersFor(RecordFormat format) {
  if (format == RecordFormat::kMatroska) {
    return [] { return std::make_unique<LosslessDrawer>(); };
  }
  return [] { return std::make_unique<SharingDrawer>(); };
}

}  // namespace

VideoRecorder::VideoRecorder(const std::filesystem::path& target, RecordFormat format,
                             std::optional<int> audioRateHz)
    : file_(target, SettingsFor(format, audioRateHz), DrawersFor(format)) {}

}  // namespace hosts::video
