// SPDX-License-Identifier: GPL-2.0-or-later
// Facts of the shipped picture that the intro's effect relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

#include "assets/embedded_assets.h"

namespace assets::test {
namespace {

// Reads the embedded picture through two small accessors, one for pixels and one for palette
// triples, and checks its header, its layout, its colours and where the artwork lies. Each access
// fetches the block anew from PictureBlock(), so the tests share no state and can run in any
// order. The offsets come from the assets header, while the sizes, index ranges and header bytes
// are written out here.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Pixels are one byte each, row by row from the top: (16, 24) lies 24 * 320 + 16 = 7696 bytes into
// the pixel section. The coordinates are not checked, so callers stay within 320 by 200.
std::uint8_t Pixel(int x, int y) {
  return PictureBlock()[kPicturePixelsOffset + static_cast<std::size_t>(y * kWidth + x)];
}

// An entry is three consecutive bytes, so entry 11 starts 33 bytes into the palette. They are
// widened to int so that the tests can subtract and weigh them.
std::array<int, 3> PaletteEntry(int index) {
  const auto block = PictureBlock();
  const std::size_t at = kPicturePaletteOffset + static_cast<std::size_t>(index) * 3;
  return {block[at], block[at + 1], block[at + 2]};
}

TEST(PictureBlock, HasTheRix3HeaderAndLayout) {
  const auto block = PictureBlock();
  // The size is 10 bytes of header, 256 entries of 3 bytes and 320 * 200 pixels: 10 + 768 + 64000.
  // The test stops here on a mismatch, before it compares bytes.
  ASSERT_EQ(block.size(), 64778u);
  // After the four letters come the width and height, low byte first: 0x40 0x01 is 320 and 0xC8
  // 0x00 is 200.
  const std::array<std::uint8_t, 10> header = {0x52, 0x49, 0x58, 0x33, 0x40,
                                               0x01, 0xC8, 0x00, 0xAF, 0x00};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), block.begin()));
  EXPECT_EQ(kPicturePaletteOffset + kPicturePaletteSize, kPicturePixelsOffset);
  EXPECT_EQ(kPicturePixelsOffset + kPicturePixelCount, block.size());
}

TEST(PictureBlock, PaletteStartsBlackAndStaysAtOrBelow62) {
  EXPECT_EQ(PaletteEntry(0), (std::array<int, 3>{0, 0, 0}));
  const auto palette = PictureBlock().subspan(kPicturePaletteOffset, kPicturePaletteSize);
  EXPECT_LE(*std::max_element(palette.begin(), palette.end()), 62);
}

TEST(PictureBlock, ArtworkStaysInsideItsAreaAndItsEntries) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int index = Pixel(x, y);
      if (index == 0) {
        continue;
      }
      SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                   ") = " + std::to_string(index));
      // An ASSERT ends the test at the first stray pixel; an EXPECT could report thousands of
      // them.
      ASSERT_TRUE(y >= 24 && y <= 175 && x >= 16 && x <= 289);
      ASSERT_TRUE(index >= 11 && index <= 132);  // which also keeps the lens colour 7 out
    }
  }
}

TEST(PictureBlock, RowZeroIsBackground) {
  // The intro clears row 0 before the effect; it must change nothing.
  for (int x = 0; x < kWidth; ++x) {
    EXPECT_EQ(Pixel(x, 0), 0) << "column " << x;
  }
}

TEST(PictureBlock, IsARealPictureNotASketch) {
  int drawn = 0;
  std::set<int> entries;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (Pixel(x, y) != 0) {
        ++drawn;
        entries.insert(Pixel(x, y));
      }
    }
  }
  // About an eighth to a quarter of the screen drawn, in many shades.
  EXPECT_GT(drawn, kWidth * kHeight / 12);
  EXPECT_LT(drawn, kWidth * kHeight / 4);
  EXPECT_GE(entries.size(), 100u);
}

TEST(PictureBlock, LevelBarEntriesRunFromNearBlackToLightGrey) {
  const std::array<int, 10> barIndices = {31, 30, 29, 17, 16, 11, 12, 13, 14, 65};
  double previous = -1.0;
  for (const int index : barIndices) {
    SCOPED_TRACE("entry " + std::to_string(index));
    const auto [r, g, b] = PaletteEntry(index);
    // A spread of up to 2 between the components still counts as grey.
    EXPECT_LE(std::max({r, g, b}) - std::min({r, g, b}), 2) << "not grey";
    const double luminance = 0.299 * r + 0.587 * g + 0.114 * b;
    // Strictly greater, so two neighbouring stripes of equal brightness fail as well.
    EXPECT_GT(luminance, previous);
    previous = luminance;
  }
  const auto first = PaletteEntry(barIndices.front());
  const auto last = PaletteEntry(barIndices.back());
  // Green alone is enough here, as red and blue lie within 2 of it.
  EXPECT_LE(first[1], 8) << "the darkest stripe should be near black";
  EXPECT_GE(last[1], 45) << "the brightest stripe should be light grey";
}

}  // namespace
}  // namespace assets::test
