// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/icon/rix_file.h"
#include "tools/icon/square_icon.h"

namespace {

using tools::icon::MakeSquareIcon;
using tools::icon::ParseRix;

// A RIX3 file of `width` × `height` pixels, all of entry 0, whose palette has
// black at 0, white at 1 and a middle grey at 2.
std::vector<std::uint8_t> RixBytes(int width, int height) {
  // The header is ten bytes: the four letters, width and height with the low byte first, the
  // palette kind at 8 and the storage kind at 9. The refusal cases spoil these bytes by index.
  std::vector<std::uint8_t> bytes = {'R',
                                     'I',
                                     'X',
                                     '3',
                                     static_cast<std::uint8_t>(width & 0xFF),
                                     static_cast<std::uint8_t>(width >> 8),
                                     static_cast<std::uint8_t>(height & 0xFF),
                                     static_cast<std::uint8_t>(height >> 8),
                                     0xAF,
                                     0x00};
  std::vector<std::uint8_t> palette(768, 0);
  // Palette components run from 0 to 63, so 63 in all three bytes of an entry is full white.
  palette[3] = palette[4] = palette[5] = 63;
  palette[6] = palette[7] = palette[8] = 32;
  bytes.insert(bytes.end(), palette.begin(), palette.end());
  bytes.resize(bytes.size() + static_cast<std::size_t>(width * height), 0);
  return bytes;
}

// The index of the first pixel: the ten header bytes, then 256 palette entries of three bytes.
constexpr std::size_t kPixels = 10 + 768;

TEST(RixFile, ReadsSizePaletteAndPixels) {
  auto bytes = RixBytes(3, 2);
  // In a picture three pixels wide, pixel 4 is column 1 of row 1, so a mix-up of rows and columns
  // would show.
  bytes[kPixels + 4] = 7;
  const auto picture = ParseRix(bytes);
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(picture.palette[2][1], 32);
  EXPECT_EQ(picture.pixels, (std::vector<std::uint8_t>{0, 0, 0, 0, 7, 0}));
  // 63 must come out as full white, not 252.
  EXPECT_EQ(tools::icon::PaletteRgb8(picture)[3], 255);
}

// Each case spoils a valid file in place, so the refusal can be put down to that one change. The
// lambdas capture nothing, which lets them convert to the plain function pointer.
struct BadFile {
  const char* what;  // also the test's name
  void (*spoil)(std::vector<std::uint8_t>&);
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const BadFile& file, std::ostream* out) { *out << file.what; }

class RixFileRefuses : public testing::TestWithParam<BadFile> {};

TEST_P(RixFileRefuses, WithAMessageThatSaysWhy) {
  auto bytes = RixBytes(3, 2);
  GetParam().spoil(bytes);
  try {
    ParseRix(bytes);
    FAIL() << "accepted " << GetParam().what;
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
        << error.what();
  }
}

// The good 3×2 file has 10 + 768 + 6 = 784 bytes, hence 783 and 785 in the messages. Byte 10 + 5
// is the third component of palette entry 1, and 64 is one above its range. The case names become
// test names, so they may hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, RixFileRefuses,
    testing::Values(BadFile{"EmptyFile", [](auto& b) { b.clear(); }, "no RIX3 header"},
                    BadFile{"AnotherFormat", [](auto& b) { b[3] = '2'; }, "no RIX3 header"},
                    BadFile{"EgaPalette", [](auto& b) { b[8] = 0xAB; }, "256-colour VGA palette"},
                    BadFile{"CompressedPixels", [](auto& b) { b[9] = 0x01; }, "compressed"},
                    BadFile{"NoPixels", [](auto& b) { b[4] = 0; }, "no pixels"},
                    BadFile{"CutOff", [](auto& b) { b.pop_back(); },
                            "takes 784 bytes, the file has 783"},
                    BadFile{"TrailingBytes", [](auto& b) { b.push_back(0); }, "the file has 785"},
                    BadFile{"EightBitPalette", [](auto& b) { b[10 + 5] = 64; }, "palette entry 1"}),
    [](const testing::TestParamInfo<BadFile>& file) { return std::string(file.param.what); });

// An 8×4 picture with a white 4×2 block in columns 2–5, rows 1–2: the icon
// squares the block off with the background above and below it.
std::vector<std::uint8_t> BlockPicture() {
  auto bytes = RixBytes(8, 4);
  for (int y = 1; y <= 2; ++y) {
    for (int x = 2; x <= 5; ++x) bytes[kPixels + static_cast<std::size_t>(y * 8 + x)] = 1;
  }
  return bytes;
}

TEST(SquareIcon, CentresTheArtworkOnTheBackground) {
  // The 4×2 block is squared to 4×4, so at size 4 each icon pixel is exactly one picture pixel,
  // with one background row above and one below.
  const auto icon = MakeSquareIcon(ParseRix(BlockPicture()), 4);
  EXPECT_EQ(icon, (std::vector<std::uint8_t>{0, 0, 0, 0,  //
                                             1, 1, 1, 1,  //
                                             1, 1, 1, 1,  //
                                             0, 0, 0, 0}));
}

TEST(SquareIcon, AveragesWhatEachPixelCoversIntoThePalette) {
  // Each icon pixel covers one row of white and one of background: grey.
  const auto icon = MakeSquareIcon(ParseRix(BlockPicture()), 2);
  // Two white and two black pixels average to 63 / 2 = 31.5, and the nearest palette entry is the
  // grey of 32 at index 2.
  EXPECT_EQ(icon, (std::vector<std::uint8_t>{2, 2, 2, 2}));
}

// The squared 4×4 artwork doubles to 8×8: rows 0 and 1 are background, 2 to 5 white, 6 and 7
// background. The indexes are row * 8, the first column of each row.
TEST(SquareIcon, LargerThanTheArtworkRepeatsItsPixels) {
  const auto icon = MakeSquareIcon(ParseRix(BlockPicture()), 8);
  ASSERT_EQ(icon.size(), 64u);
  EXPECT_EQ(icon[0], 0);      // above the block
  EXPECT_EQ(icon[2 * 8], 1);  // its first row, twice as tall
  EXPECT_EQ(icon[5 * 8], 1);
  EXPECT_EQ(icon[6 * 8], 0);  // below it
}

}  // namespace
