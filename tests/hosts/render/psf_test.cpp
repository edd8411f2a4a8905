// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/psf2cpp/psf.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tools::psf2cpp {
namespace {

// Follows a console font through the tool's three steps: loading a file that may be gzipped,
// cutting 256 glyphs of 16 rows out of it, and writing them as C++ source. Psf1 makes the input, a
// four-byte header followed by rows that each differ from the one before by 13, so that a shifted
// read shows.
std::vector<std::uint8_t> Psf1(std::uint8_t mode, std::uint8_t height, std::size_t glyphs) {
  std::vector<std::uint8_t> data = {0x36, 0x04, mode, height};
  for (std::size_t i = 0; i < glyphs * height; ++i)
    data.push_back(static_cast<std::uint8_t>(i * 13));
  return data;
}

TEST(ParsePsf1, TakesTheFirst256GlyphsAndIgnoresWhatFollows) {
  // 512 glyphs, then a Unicode table.
  auto data = Psf1(0x03, 16, 512);
  data.insert(data.end(), {0x41, 0x00, 0xFF, 0xFF});
  const FontBitmap font = ParsePsf1(data);
  // Glyph data starts right after the 4 header bytes, and only 4096 of the 8192 bytes are taken.
  for (std::size_t i = 0; i < font.size(); ++i) ASSERT_EQ(font[i], data[4 + i]) << i;
}

TEST(ParsePsf1, RefusesWhatIsNotA16RowPsf1Font) {
  // Each font breaks one rule only: the 8-row one has all its 256 glyphs, and the next is a single
  // glyph short.
  const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
      {{}, "not a PSF1"},
      {{0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0}, "not a PSF1"},  // PSF2
      {Psf1(0x00, 8, 256), "8 rows"},
      {Psf1(0x00, 16, 255), "cut off"},
      {Psf1(0x01, 16, 300), "cut off"},  // promises 512
  };
  for (const auto& [data, message] : cases) {
    try {
      ParsePsf1(data);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(ReadMaybeGzipped, ReadsCompressedAndPlainFilesAlike) {
  // The process number keeps test runs at the same time out of each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("psf_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<std::uint8_t> content = Psf1(0, 16, 256);
  {
    std::ofstream plain(dir / "plain.psf", std::ios::binary);
    plain.write(reinterpret_cast<const char*>(content.data()),
                static_cast<std::streamsize>(content.size()));
  }
  gzFile packed = gzopen((dir / "packed.psf.gz").c_str(), "wb");
  ASSERT_NE(packed, nullptr);
  gzwrite(packed, content.data(), static_cast<unsigned>(content.size()));
  // Closing writes out what zlib still holds, so it must come before the read.
  gzclose(packed);
  EXPECT_EQ(ReadMaybeGzipped(dir / "plain.psf"), content);
  EXPECT_EQ(ReadMaybeGzipped(dir / "packed.psf.gz"), content);
  EXPECT_THROW(ReadMaybeGzipped(dir / "missing.psf.gz"), std::runtime_error);
  std::filesystem::remove_all(dir);
}

TEST(GenerateFontSource, WritesEveryByteInGlyphOrder) {
  FontBitmap font{};
  // This is row 3 of glyph 41h, so three zero rows precede A5 in the expected text.
  font[0x41 * 16 + 3] = 0xA5;
  font[4095] = 0x7E;
  const std::string source = GenerateFontSource(font, "test.psf");
  EXPECT_NE(source.find("const FontBitmap kFont8x16 = {"), std::string::npos);
  EXPECT_NE(source.find("0x00, 0x00, 0x00, 0xA5, 0x00,"), std::string::npos);
  EXPECT_NE(source.find("0x7E,  // FFh"), std::string::npos);
  // One comma for each of the 256 * 16 bytes, which leaves none for the generated comments.
  EXPECT_EQ(std::count(source.begin(), source.end(), ','), 4096);
}

}  // namespace
}  // namespace tools::psf2cpp
