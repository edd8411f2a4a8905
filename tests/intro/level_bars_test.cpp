// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "intro/effect_geometry.h"

namespace intro {
namespace {

// Checks where DrawLevelBars puts a channel's bar and, in the last two tests, the index arithmetic
// of the magnifier and the row scan. DrawOne paints one bar on a blank canvas, scans every pixel
// and folds the non-zero ones into a Drawn, whose numbers the bar tests then compare. The bounds
// start inverted, so a canvas with nothing on it leaves bottom and right at -1 and pixels at 0.
struct Drawn {
  int top = 1000, bottom = -1, left = 1000, right = -1, pixels = 0;
};

// One bit per column of a bar; a set bit stands for a draw of 0, which writes the pixel. The shift
// needs a kBarWidth below 32.
constexpr std::uint32_t kEveryColumn = (1u << kBarWidth) - 1;

// Draws one channel's bar with every draw coming up 0 and reports where it went.
Drawn DrawOne(int channel, int level, int bandRow, int* draws = nullptr) {
  std::vector<std::uint8_t> canvas(kCanvasWidth * kCanvasHeight, 0);
  std::array<std::uint8_t, kChannels> levels;
  // 255 is an idle level, so the other channels draw nothing and cannot widen the bounds.
  levels.fill(255);
  levels[static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(level);
  int rows = 0;
  DrawLevelBars(canvas, levels, bandRow, [&rows] {
    ++rows;
    return kEveryColumn;
  });
  // The callback supplies a whole row of draws at once, hence the factor.
  if (draws) *draws = rows * kBarWidth;
  Drawn d;
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      if (canvas[static_cast<std::size_t>(y * kCanvasWidth + x)] == 0) continue;
      EXPECT_EQ(canvas[static_cast<std::size_t>(y * kCanvasWidth + x)],
                BarColours[static_cast<std::size_t>(x - 31 * channel - bandRow)]);
      d.top = std::min(d.top, y);
      d.bottom = std::max(d.bottom, y);
      d.left = std::min(d.left, x);
      d.right = std::max(d.right, x);
      ++d.pixels;
    }
  }
  return d;
}

TEST(LevelBars, GeometryFollowsChannelLevelAndBand) {
  struct Case {
    int channel, level, bandRow, top, bottom, left, right;
  };
  // Left is 31 * channel + bandRow + 1, bottom is 170 - 9 * channel and top is bottom - 5 * level.
  // Channel 4 at level 7 in band row 10 gives 135, 134 and 99.
  for (const Case& c : {Case{0, 1, 1, 165, 170, 2, 21}, Case{8, 15, 1, 23, 98, 250, 269},
                        Case{4, 7, 10, 99, 134, 135, 154}, Case{8, 1, 21, 93, 98, 270, 289}}) {
    const Drawn d = DrawOne(c.channel, c.level, c.bandRow);
    EXPECT_EQ(d.top, c.top) << c.channel << "/" << c.level;
    EXPECT_EQ(d.bottom, c.bottom);
    EXPECT_EQ(d.left, c.left);
    EXPECT_EQ(d.right, c.right);
    EXPECT_EQ(d.pixels, 20 * (5 * c.level + 1));
  }
}

TEST(LevelBars, NoBarForZeroIdleOrOutOfRangeLevels) {
  for (int level : {0, 195, 200, 255}) {
    int draws = -1;
    EXPECT_EQ(DrawOne(3, level, 5, &draws).pixels, 0) << level;
    EXPECT_EQ(draws, 0) << level;
  }
}

TEST(LevelBars, TallBarsAreClippedAtRowZeroButDrawForEveryPosition) {
  int draws = 0;
  // Unclipped, the top would be 98 - 5 * 100 = -402. The 501 rows all consume draws, so clipping
  // does not shift the random sequence.
  const Drawn d = DrawOne(8, 100, 1, &draws);
  EXPECT_EQ(d.top, 0);
  EXPECT_EQ(d.bottom, 98);
  EXPECT_EQ(draws, 20 * 501);
}

TEST(LevelBars, AHalfOfThePositionsStaysUnwrittenWhenTheDrawSaysSo) {
  std::vector<std::uint8_t> canvas(kCanvasWidth * kCanvasHeight, 0);
  std::array<std::uint8_t, kChannels> levels;
  levels.fill(255);
  levels[0] = 1;
  // Draws 0, 2, 4 ... of every row give 0.
  DrawLevelBars(canvas, levels, 0, [] { return 0x55555u & kEveryColumn; });
  int pixels = 0;
  for (auto v : canvas) pixels += v != 0;
  // Level 1 covers 6 rows, and the mask lets 10 of the 20 columns through.
  EXPECT_EQ(pixels, 60);
  EXPECT_NE(canvas[170 * kCanvasWidth + 1], 0);  // draw 0: written
  EXPECT_EQ(canvas[170 * kCanvasWidth + 2], 0);  // draw 1: left alone
}

TEST(EffectGeometry, MagnifierDoublesTheBlockAtOffsetsFiveToTwentyFour) {
  EXPECT_EQ(MagnifiedSourceOffset(1), 5);
  for (int k = 1; k <= 19; ++k) {
    EXPECT_EQ(MagnifiedSourceOffset(2 * k), k + 5);
    EXPECT_EQ(MagnifiedSourceOffset(2 * k + 1), k + 5);
  }
  EXPECT_EQ(MagnifiedSourceOffset(20), 15);
}

TEST(EffectGeometry, RowScanTriangleHoldsItsPeaksForTwoSteps) {
  std::vector<int> forward;
  // The 59 inputs start partway up a slope; 15 comes from both 15 and 16, and 0 from both 31 and
  // 32.
  for (int k = 9; k <= 67; ++k) forward.push_back(PresetRowScanFor(static_cast<std::uint16_t>(k)));
  std::vector<int> expected;
  for (int v = 9; v <= 15; ++v) expected.push_back(v);
  for (int v = 15; v >= 0; --v) expected.push_back(v);
  for (int v = 0; v <= 15; ++v) expected.push_back(v);
  for (int v = 15; v >= 0; --v) expected.push_back(v);
  for (int v = 0; v <= 3; ++v) expected.push_back(v);
  EXPECT_EQ(forward, expected);
}

}  // namespace
}  // namespace intro
