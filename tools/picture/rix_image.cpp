// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/picture/rix_image.h"

#include <array>
#include <stdexcept>
#include <string>

#include "hosts/capture/indexed_png.h"

namespace tools::picture {
namespace {

// The only part of the screen the effect lets the picture draw in.
constexpr int kArtTop = 24;
// Both limits are inclusive: with kArtTop at 24, rows 24 and 175 may still hold artwork, which
// makes 152 rows.
constexpr int kArtBottom = 175;
constexpr int kArtLeft = 16;
constexpr int kArtRight = 289;

constexpr std::array<std::uint8_t, 10> kRixHeader = {0x52, 0x49, 0x58, 0x33, 0x40,
                                                     0x01, 0xC8, 0x00, 0xAF, 0x00};

// Where pixel (x, y) sits in a row-major image of rows `width` long. Sizes are
// counted in int, as the PNG writer takes them; the buffers in size_t.
constexpr std::size_t PixelOffset(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// Scans row by row from the top left, so the error names the first bad pixel in that order. The
// pixel list must already hold a full picture, because the index is not bounds-checked.
void CheckPicture(const IndexedPicture& picture) {
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const int index = picture.pixels[static_cast<std::size_t>(y * kPictureWidth + x)];
      // Background may appear anywhere. It has to be skipped before the range test below, which
      // would reject 0 as less than kFirstArtIndex.
      if (index == 0) {
        continue;
      }
      const std::string where = " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      if (y < kArtTop || y > kArtBottom || x < kArtLeft || x > kArtRight) {
        throw std::logic_error("artwork outside the drawing area" + where);
      }
      if (index < kFirstArtIndex || index > kLastArtIndex) {
        throw std::logic_error("artwork uses palette entry " + std::to_string(index) + where);
      }
    }
  }
}

}  // namespace

IndexedPicture QuantisePicture(const std::vector<Rgb>& colours) {
  IndexedPicture picture{DesignPalette(), {}};
  picture.pixels.reserve(colours.size());
  for (const Rgb& colour : colours) {
    // Output order follows input order, so the colours must arrive row by row, top row first.
    picture.pixels.push_back(NearestIndex(picture.palette, colour));
  }
  CheckPicture(picture);
  return picture;
}

std::vector<std::uint8_t> EncodeRix(const IndexedPicture& picture) {
  std::vector<std::uint8_t> file(kRixHeader.begin(), kRixHeader.end());
  // Components go out unchanged in their 6-bit form, three bytes for each of the 256 entries,
  // unused ones included.
  for (const auto& entry : picture.palette.entries) {
    file.insert(file.end(), entry.begin(), entry.end());
  }
  file.insert(file.end(), picture.pixels.begin(), picture.pixels.end());
  return file;
}

void WritePreviewPng(const IndexedPicture& picture, int scale, const std::filesystem::path& path) {
  std::vector<std::uint8_t> palette8;
  palette8.reserve(picture.palette.entries.size() * 3);
  for (const auto& entry : picture.palette.entries) {
    // The top two bits are repeated at the bottom: 32 becomes 128 | 2 = 130, and 63 becomes 252 |
    // 3 = 255. A component above 63 would lose its high bits in the cast.
    for (const std::uint8_t component : entry) {
      // Spreads 0..63 over 0..255 so that 63 would be full white.
      palette8.push_back(static_cast<std::uint8_t>((component << 2) | (component >> 4)));
    }
  }
  const int width = kPictureWidth * scale;
  const int height = kPictureHeight * scale;
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division repeats each source pixel as a scale × scale block: at scale 3, columns 0
      // to 2 read source column 0 and column 3 reads 1. Indices are copied, never blended, since a
      // value between two indices is an unrelated colour.
      scaled[PixelOffset(x, y, width)] =
          picture.pixels[PixelOffset(x / scale, y / scale, kPictureWidth)];
    }
  }
  hosts::capture::WriteIndexedPng(path, width, height, scaled, palette8);
}

}  // namespace tools::picture
