// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/window/sdl_screenshot.h"

namespace hosts::sdl {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, a 320x200 picture of palette indices and a palette. The
// process id and test name in the folder's name keep tests that run at the same time apart.
class ScreenshotTest : public ::testing::Test {
 protected:
  ScreenshotTest()
      : directory(fs::temp_directory_path() /
                  ("screenshot_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // Clears what an earlier run under the same process id may have left, since the tests expect
    // numbering to start at 0001.
    fs::remove_all(directory);
    fs::create_directories(directory);
    // 251 does not divide 320, so neighbouring rows differ: row 0 starts with index 0, row 1 with
    // 320 % 251 = 69.
    for (std::size_t i = 0; i < indices.size(); ++i)
      indices[i] = static_cast<std::uint8_t>(i % 251);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i);
  }
  ~ScreenshotTest() override { fs::remove_all(directory); }

  // Width and height from a PNG's header.
  static std::pair<int, int> PngSize(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
    // The signature, the first chunk's length and type, and the two sizes take 8 + 8 + 8 bytes. A
    // missing or shorter file gives 0x0, which fails the comparison.
    if (bytes.size() < 24) return {0, 0};
    auto word = [&](std::size_t at) {
      return bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    };
    return {word(16), word(20)};
  }

  fs::path directory;
  std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(320 * 200);
  render::PaletteRgb8 palette{};
};

// 320x200 grows five times across and six times down to 1600x1200, which is 4:3.
TEST_F(ScreenshotTest, WritesTheNativeAndTheAspectCorrectPicture) {
  const auto written = SaveScreenshots(directory, indices, {320, 200}, palette, false);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], directory / "intro-0001.png");
  EXPECT_EQ(written[1], directory / "intro-0001-1600x1200.png");
  EXPECT_EQ(PngSize(written[0]), (std::pair{320, 200}));
  EXPECT_EQ(PngSize(written[1]), (std::pair{1600, 1200}));
}

// A number is taken when either of its two names exists. The first call uses 1, the aspect file
// alone blocks 2, so the second call must put both its pictures under 3.
TEST_F(ScreenshotTest, NeverOverwritesAndSkipsNumbersThatAreTaken) {
  SaveScreenshots(directory, indices, {320, 200}, palette, false);
  // Someone else's file holds the aspect name of number 2.
  { std::ofstream(directory / "intro-0002-1440x800.png") << "mine"; }
  std::vector<std::uint8_t> text(720 * 400, 3);
  const auto written = SaveScreenshots(directory, text, {720, 400}, palette, true);
  EXPECT_EQ(written[0], directory / "intro-0003.png");
  EXPECT_EQ(written[1], directory / "intro-0003-1440x800.png");
  std::ifstream kept(directory / "intro-0002-1440x800.png");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "mine");
  EXPECT_FALSE(fs::exists(directory / "intro-0002.png"));
  EXPECT_EQ(PngSize(directory / "intro-0001.png"), (std::pair{320, 200}));
}

// Ten indices cannot fill 320x200, so the save must throw and leave the folder empty, with neither
// picture in it. A missing folder must be an error too.
TEST_F(ScreenshotTest, AFailedWriteLeavesNoFileBehind) {
  std::vector<std::uint8_t> wrongSize(10);
  EXPECT_THROW(SaveScreenshots(directory, wrongSize, {320, 200}, palette, false), std::exception);
  EXPECT_TRUE(fs::is_empty(directory));
  EXPECT_THROW(SaveScreenshots(directory / "missing", indices, {320, 200}, palette, false),
               std::runtime_error);
}

}  // namespace
}  // namespace hosts::sdl
