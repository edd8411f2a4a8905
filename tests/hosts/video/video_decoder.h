// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace videotest {

// A decoded picture: 32-bit pixels 0x00RRGGBB, row after row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// What a video file holds, read back through the same FFmpeg libraries.
struct DecodedVideo {
  int width = 0;
  int height = 0;
  int aspectNumerator = 0;  // of one pixel
  int aspectDenominator = 0;
  std::string videoCodec;
  std::string pixelFormat;                   // as the decoder gives the pictures: "pal8", "yuv420p"
  std::vector<std::uint8_t> videoExtradata;  // the codec's configuration (MP4: avcC)
  double averageFrameRate = 0;  // libavformat's (Matroska: from the default duration); 0: none
  std::string audioCodec;
  int audioRateHz = 0;
  double durationSeconds = 0;         // the container's
  std::vector<double> frameSeconds;   // presentation times of the decoded pictures, in order
  std::vector<std::int16_t> samples;  // mono, as 16-bit
};

// Decodes the whole file; `onPicture`, when given, sees every picture as RGB.
// Throws std::runtime_error when the file cannot be read.
DecodedVideo DecodeVideo(const std::filesystem::path& path,
                         const std::function<void(const Picture&)>& onPicture = {});

// An indexed PNG as its indices and palette.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
};
IndexedImage DecodeIndexedPng(const std::filesystem::path& path);

}  // namespace videotest
