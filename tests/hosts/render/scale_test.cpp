// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/render/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace hosts::render {
namespace {

// Checks where a 320 x 200 or 720 x 400 picture goes in a window and how its pixels are scaled and
// shaded there. The first tests compare the placing and sampling functions with numbers worked out
// by hand. The Scaler32 tests then build their expected pixels from those same functions
// (ScaleNearest, SharpAxis, ScanLineLitShares, ScanLineLevels), so if one of these breaks, look at
// its own test first. Numbered, Colours, Framebuffer and kScalerCases supply the input for the
// drawing tests, and the tests pass no changing state to one another.
constexpr FrameSize kGraphics{320, 200};
constexpr FrameSize kText{720, 400};

// The computed side is rounded to the nearest pixel and the bar before it is rounded down. At 1001
// x 700 the width is 700 * 4 / 3 = 933.3, so 933, and x is 68 / 2 = 34. Square text at 640 wide is
// 640 * 400 / 720 = 355.6, so 356 rows. At 641 x 480 the one spare column goes to the right,
// leaving x at 0.
TEST(PictureRect, KeepsTheShapeAndCentresItBetweenBlackBars) {
  struct Case {
    FrameSize window;
    FrameSize native;
    bool square;
    Rect expected;
  };
  const std::vector<Case> cases = {
      // 4:3 in both modes: both fill a 4:3 window.
      {{640, 480}, kGraphics, false, {0, 0, 640, 480}},
      {{640, 480}, kText, false, {0, 0, 640, 480}},
      {{1280, 960}, kGraphics, false, {0, 0, 1280, 960}},
      // Too wide: bars left and right; too tall: bars above and below.
      {{1920, 1080}, kGraphics, false, {240, 0, 1440, 1080}},
      {{800, 480}, kText, false, {80, 0, 640, 480}},
      {{640, 600}, kGraphics, false, {0, 60, 640, 480}},
      {{641, 480}, kGraphics, false, {0, 0, 640, 480}},
      {{1001, 700}, kGraphics, false, {34, 0, 933, 700}},
      // Square pixels: the mode's own shape.
      {{640, 480}, kGraphics, true, {0, 40, 640, 400}},
      {{640, 480}, kText, true, {0, 62, 640, 356}},
      {{1920, 1200}, kGraphics, true, {0, 0, 1920, 1200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureRect(c.window, c.native, c.square), c.expected)
        << c.window.width << "x" << c.window.height << " native " << c.native.width
        << (c.square ? " square" : " 4:3");
  }
}

// Along one axis: how many destination pixels show each source pixel alone,
// and the most that blend the same two neighbours.
struct AxisRuns {
  std::vector<int> alone;
  int mostBlendingOnePair = 0;
};
// A sample of weight 0 counts for its own source pixel, and one with another weight counts for the
// pair first and first + 1, adding to neither pixel's own count. Nothing here checks that first
// lies within sourceLength, so the caller must do so beforehand.
AxisRuns RunsOf(const std::vector<AxisSample>& samples, int sourceLength) {
  AxisRuns runs{std::vector<int>(static_cast<std::size_t>(sourceLength), 0), 0};
  std::map<int, int> blendingPair;  // by the first of the two
  for (const AxisSample& sample : samples) {
    if (sample.weight == 0) {
      ++runs.alone[static_cast<std::size_t>(sample.first)];
    } else {
      // A missing map entry starts at 0 and the increment comes before the comparison, so the
      // first blend of a pair already counts as 1.
      runs.mostBlendingOnePair = std::max(runs.mostBlendingOnePair, ++blendingPair[sample.first]);
    }
  }
  return runs;
}

TEST(SharpAxis, EverySourcePixelHasTheSameSizeButForOneBlendedEdge) {
  struct Case {
    int source;
    int destination;
  };
  // Mode 13h and text, across and down, into the usual windows and screens.
  const std::vector<Case> cases = {{320, 640},  {320, 1280}, {320, 1440}, {320, 1000}, {200, 480},
                                   {200, 960},  {200, 1080}, {200, 768},  {720, 640},  {720, 1440},
                                   {720, 1024}, {400, 480},  {400, 1080}, {400, 768},  {7, 3}};
  for (const Case& c : cases) {
    const auto samples = SharpAxis(c.source, c.destination);
    // The fatal ASSERT checks from here to the end of the sample loop also protect RunsOf, which
    // uses each sample's first as an index.
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.destination));
    int previous = 0;
    for (const AxisSample& sample : samples) {
      // In order, within the source, and a blend only with a pixel that exists.
      ASSERT_GE(sample.first, previous) << c.source << " to " << c.destination;
      // A blend reads first + 1 as well, so first may be the last source pixel only when the
      // weight is 0.
      ASSERT_LT(sample.first + (sample.weight != 0 ? 1 : 0), c.source);
      ASSERT_TRUE(sample.weight >= 0 && sample.weight < kFullWeight);
      previous = sample.first;
    }
    const AxisRuns runs = RunsOf(samples, c.source);
    const auto [least, most] = std::minmax_element(runs.alone.begin(), runs.alone.end());
    // Sizes may differ by one because a fraction has to fall somewhere: 320 to 1000 is 3.125
    // destination pixels for each source pixel. When shrinking, as in 720 to 640, a source pixel
    // may have none of its own.
    EXPECT_LE(*most - *least, 1) << c.source << " to " << c.destination;
    EXPECT_LE(runs.mostBlendingOnePair, 1) << c.source << " to " << c.destination;
    // Applies to 320 to 640, 320 to 1280 and 720 to 1440. There the source edges fall exactly
    // between destination pixels, so nothing may blend and each source pixel gets the same count,
    // such as 640 / 320 = 2.
    if (c.destination % c.source == 0) {
      EXPECT_EQ(*least, c.destination / c.source) << "whole multiple " << c.destination;
      EXPECT_EQ(*most, *least) << "whole multiple " << c.destination;
      EXPECT_EQ(runs.mostBlendingOnePair, 0) << "whole multiple " << c.destination;
    }
  }
  // The multiple is the ratio rounded up: 480 / 200 = 2.4 gives 3, 640 / 320 gives exactly 2, and
  // 640 / 720 gives 1.
  EXPECT_EQ(SharpMultiple(200, 480), 3);
  EXPECT_EQ(SharpMultiple(320, 640), 2);
  EXPECT_EQ(SharpMultiple(720, 640), 1);
}

// Each rectangle follows from its multiples. Text at 2 x 2 is 1440 x 800, which in 1920 x 1080
// leaves 480 and 280 spare, so it starts at 240, 140. The shared height holds only while text fits
// at its own size: with square pixels at 640 x 480 text is shrunk to 640 x 356, while graphics
// stay at 640 x 400.
TEST(IntegerPicturesFor, BothModesTakeOneBoxOfWholeMultiplesAsNearAsTheyAllowTo4By3) {
  struct Case {
    FrameSize window;
    bool square;
    Rect text;
    Rect graphics;
  };
  const std::vector<Case> cases = {
      // Text 2 x 2 (1.8:1, the nearest to 4:3 at 800 rows), mode 13h 4 x 4
      // rather than 5 x 4: as near text's 1440 and nearer 4:3.
      {{1920, 1080}, false, {240, 140, 1440, 800}, {320, 140, 1280, 800}},
      // 2 x 3 (1.2:1) and 5 x 6 (4:3).
      {{1920, 1440}, false, {240, 120, 1440, 1200}, {160, 120, 1600, 1200}},
      // At 2000 rows both are 2880 wide: text 4 x 5, mode 13h 9 x 10.
      {{3840, 2160}, false, {480, 80, 2880, 2000}, {480, 80, 2880, 2000}},
      // Text 2 x 2 would not fit across: once, and mode 13h 2 x 2 beside it.
      {{1280, 960}, false, {280, 280, 720, 400}, {320, 280, 640, 400}},
      {{1024, 768}, false, {152, 184, 720, 400}, {192, 184, 640, 400}},
      // Text does not fit at its own size: mode 13h's box, text sharp in it.
      {{640, 480}, false, {0, 40, 640, 400}, {0, 40, 640, 400}},
      {{320, 240}, false, {0, 20, 320, 200}, {0, 20, 320, 200}},
      // Neither fits: the 4:3 picture.
      {{300, 240}, false, {0, 7, 300, 225}, {0, 7, 300, 225}},
      // Square pixels: one height, each mode its own shape.
      {{1280, 960}, true, {280, 280, 720, 400}, {320, 280, 640, 400}},
      {{1920, 1080}, true, {240, 140, 1440, 800}, {320, 140, 1280, 800}},
      {{640, 480}, true, {0, 62, 640, 356}, {0, 40, 640, 400}},
  };
  for (const Case& c : cases) {
    const IntegerPictures pictures = IntegerPicturesFor(c.window, c.square);
    EXPECT_EQ(pictures.text, c.text) << c.window.width << "x" << c.window.height << c.square;
    EXPECT_EQ(pictures.graphics, c.graphics)
        << c.window.width << "x" << c.window.height << c.square;
    // PictureRectFor has to pick the right one of the two pictures from the native size alone, so
    // both entry points are held to the same table.
    EXPECT_EQ(PictureRectFor(Scaling::kInteger, c.window, kText, c.square), c.text);
    EXPECT_EQ(PictureRectFor(Scaling::kInteger, c.window, kGraphics, c.square), c.graphics);
  }
  // In every window both modes' pictures are whole multiples of the same
  // height, centred, and their widths are as close as 720 and 640 or closer.
  for (int width = 720; width <= 3840; width += 37) {
    for (int height = 400; height <= 2400; height += 29) {
      const IntegerPictures p = IntegerPicturesFor({width, height}, false);
      const std::string where = std::to_string(width) + "x" + std::to_string(height);
      ASSERT_EQ(p.text.height, p.graphics.height) << where;
      ASSERT_EQ(p.text.width % kText.width, 0) << where;
      ASSERT_EQ(p.text.height % kText.height, 0) << where;
      ASSERT_EQ(p.graphics.width % kGraphics.width, 0) << where;
      ASSERT_LE(p.text.x + p.text.width, width) << where;
      ASSERT_LE(p.graphics.x + p.graphics.width, width) << where;
      // This is the left bar minus the right bar, since the right one is width - x - text width.
      // An odd remainder can't be split evenly, so a difference of one pixel is allowed.
      ASSERT_LE(std::abs(2 * p.text.x + p.text.width - width), 1) << where;
      ASSERT_LE(std::abs(2 * p.graphics.y + p.graphics.height - height), 1) << where;
      // std::minmax returns references to its arguments. They stay valid here because both are
      // members of p; passing temporaries would leave them dangling.
      const auto [narrow, wide] = std::minmax(p.text.width, p.graphics.width);
      // This is wide / narrow <= 720 / 640 = 9 / 8 in whole numbers. Widths of 1440 and 1280 meet
      // the limit exactly, with 11520 on both sides.
      ASSERT_LE(8 * wide, 9 * narrow) << where;
    }
  }
}

TEST(PictureRectFor, TheOtherScalingsFill4By3) {
  EXPECT_EQ(PictureRectFor(Scaling::kSharp, {1920, 1080}, kGraphics, false),
            (Rect{240, 0, 1440, 1080}));
  EXPECT_EQ(PictureRectFor(Scaling::kNearest, {640, 480}, kText, false), (Rect{0, 0, 640, 480}));
}

// The height is shared among 400 lines, and each line is lit for the first half of its rows. Three
// rows a line means one and a half lit rows, hence full, half, none. Below 800 rows the result is
// an empty vector, which callers must check for before indexing it by row.
TEST(ScanLineLitShares, FourHundredLinesEachLitThenDarkWhereTwoRowsOrMoreShowEach) {
  constexpr int kFull = kFullWeight;
  constexpr int kHalf = kFullWeight / 2;
  struct Case {
    int height;
    std::vector<int> firstRows;
  };
  const std::vector<Case> cases = {
      {800, {kFull, 0, kFull, 0}},              // two rows a line
      {1200, {kFull, kHalf, 0, kFull, kHalf}},  // three rows a line
  };
  for (const Case& c : cases) {
    const auto shares = ScanLineLitShares(c.height);
    ASSERT_EQ(shares.size(), static_cast<std::size_t>(c.height));
    EXPECT_EQ(std::vector<int>(shares.begin(),
                               shares.begin() + static_cast<std::ptrdiff_t>(c.firstRows.size())),
              c.firstRows)
        << c.height;
  }
  // Fewer than two rows a line would beat into bands: no scan lines.
  for (const int height : {400, 480, 768, 799}) {
    EXPECT_FALSE(ScanLinesShow(height)) << height;
    EXPECT_TRUE(ScanLineLitShares(height).empty()) << height;
  }
  // At any height the picture as a whole is half lit, half gap.
  for (const int height : {800, 960, 1080, 1200, 1440, 2160}) {
    const auto shares = ScanLineLitShares(height);
    long sum = 0;
    for (const int share : shares) {
      EXPECT_TRUE(share >= 0 && share <= kFull) << height;
      sum += share;
    }
    // The half is the rounding allowed on the average share. It matters at heights such as 960,
    // where a line covers 2.4 rows and its edges fall inside rows.
    EXPECT_NEAR(static_cast<double>(sum) / height, kHalf, 0.5) << height;
  }
}

TEST(ScanLineLevels, ALineAndItsGapAreAsBrightAsThePictureWithoutThem) {
  const auto lit = ScanLineLevels(kFullWeight);
  const auto gap = ScanLineLevels(0);
  const auto half = ScanLineLevels(kFullWeight / 2);
  for (int level = 0; level < 256; ++level) {
    const auto i = static_cast<std::size_t>(level);
    // A row that is half line and half gap must come out exactly unchanged, with no rounding
    // allowed.
    EXPECT_EQ(half[i], level);
    EXPECT_NEAR((lit[i] + gap[i]) / 2.0, level, 0.5) << level;
    EXPECT_GE(lit[i], level) << level;
    EXPECT_LE(gap[i], level) << level;
  }
  // Middle levels show the gap at 0.6 of the line; white has no gap to show.
  EXPECT_EQ(lit[160], 200);
  EXPECT_EQ(gap[160], 120);
  EXPECT_EQ(lit[255], 255);
  EXPECT_EQ(gap[255], 255);
}

// The frame needs some of the desktop's height. Scale 2 is 960 rows, accepted with 90 to spare at
// 1050 but refused with 40 to spare at 1000. The result doesn't go below 1, even on a 320 x 200
// desktop that can't hold the window.
TEST(WindowScale, TheDefaultIsTheLargestMultipleOf640x480ThatFitsWithItsFrame) {
  const std::vector<std::pair<FrameSize, int>> cases = {
      {{1024, 768}, 1},  {{1366, 738}, 1},  {{1920, 1050}, 2}, {{1920, 1000}, 1}, {{2560, 1400}, 2},
      {{2560, 1600}, 3}, {{3840, 2110}, 4}, {{640, 480}, 1},   {{320, 200}, 1}};
  for (const auto& [desktop, scale] : cases) {
    EXPECT_EQ(DefaultWindowScale(desktop), scale) << desktop.width << "x" << desktop.height;
  }
  EXPECT_EQ(WindowSizeForScale(3), (FrameSize{1920, 1440}));
}

// With square pixels, graphics are 5 x 5 and text 2 x 2, as text at three times would be 2160
// wide. Without them both modes give 1600 x 1200, which for text is not a whole multiple across
// (1600 / 720).
TEST(AspectShot, Is1600x1200OrAWholeMultipleWithSquarePixels) {
  EXPECT_EQ(AspectShotSize(kGraphics, false), (FrameSize{1600, 1200}));
  EXPECT_EQ(AspectShotSize(kText, false), (FrameSize{1600, 1200}));
  EXPECT_EQ(AspectShotSize(kGraphics, true), (FrameSize{1600, 1000}));
  EXPECT_EQ(AspectShotSize(kText, true), (FrameSize{1440, 800}));
}

// Values rise by 1 across and by 3 down, so a pixel taken from a direct neighbour by mistake shows
// up. They are not unique: in a 4 x 3 picture the end of row 0 and the start of row 1 are both 3.
std::vector<std::uint8_t> Numbered(FrameSize size) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width * size.height));
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      pixels[static_cast<std::size_t>(y * size.width + x)] = static_cast<std::uint8_t>(x + 3 * y);
    }
  }
  return pixels;
}

// The factors differ, 3 across and 2 down, so mixing up the axes would show. Destination 7, 3
// comes from source 2, 1, whose value is 2 + 3 * 1 = 5.
TEST(ScaleNearest, WholeMultiplesRepeatEveryPixelEvenly) {
  const FrameSize small{4, 3};
  const auto source = Numbered(small);
  std::vector<std::uint8_t> big(12 * 6);
  ScaleNearest(source, small, big, {12, 6});
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(big[static_cast<std::size_t>(y * 12 + x)],
                source[static_cast<std::size_t>(y / 2 * 4 + x / 3)]);
    }
  }
}

// The source is x * 9 / 8 rounded down, taken from the pixel's left edge: 7 gives 7 and 8 gives 9,
// so dot 8 of each cell is skipped. Sampling at pixel centres would already give 5 at x = 4 (4.5 *
// 9 / 8 = 5.06) and lose a dot inside the letter.
TEST(ScaleNearest, TextAt640WideKeepsTheEightFontDotsAndDropsTheNinth) {
  for (int x = 0; x < 640; ++x) {
    const int cell = x / 8;
    EXPECT_EQ(NearestSource(x, 640, 720), cell * 9 + x % 8) << x;
  }
}

TEST(ScaleNearest, ModeThirteenRowsBecomeTwoOrThreeRowsAt480) {
  std::map<int, int> repeats;
  for (int y = 0; y < 480; ++y) ++repeats[NearestSource(y, 480, 200)];
  ASSERT_EQ(repeats.size(), 200u);
  int threes = 0;
  for (const auto& [row, count] : repeats) {
    EXPECT_TRUE(count == 2 || count == 3) << row;
    threes += count == 3 ? 1 : 0;
  }
  // With 200 rows of two or three making 480, 400 rows are covered by twos and the other 80 each
  // need one row to be a three.
  EXPECT_EQ(threes, 80);
}

// Each call has one span that fits and one that doesn't: first 10 destination bytes for 3 x 3,
// then 12 source bytes for 5 x 3.
TEST(ScaleNearest, RefusesSpansThatDoNotMatchTheirSizes) {
  std::vector<std::uint8_t> source(12);
  std::vector<std::uint8_t> destination(10);
  EXPECT_THROW(ScaleNearest(source, {4, 3}, destination, {3, 3}), std::invalid_argument);
  EXPECT_THROW(ScaleNearest(source, {5, 3}, destination, {5, 2}), std::invalid_argument);
}

// A 32-bit buffer with padded rows, as framebuffers have, and a colour table
// that keeps every index apart.
struct Framebuffer {
  static constexpr int kPadding = 2;
  // Members are initialised in the order they are declared, so pitch must stay declared before
  // pixels, whose size depends on it. The filler equals neither the bar value 0xB1 nor an entry of
  // Colours(), so an untouched pixel can be told from a drawn one.
  explicit Framebuffer(FrameSize size)
      : target(size),
        pitch(size.width + kPadding),
        pixels(static_cast<std::size_t>(pitch * size.height), 0xDEADBEEF) {}
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * pitch + x)]; }
  FrameSize target;
  // Counted in pixels, padding included. Draw takes its pitch in bytes, hence the pitch * 4 in the
  // calls.
  int pitch;
  std::vector<std::uint32_t> pixels;
};

// The index sits in the top byte and the lower bytes are always 7, so index 200 becomes
// 0xC8000007. Tests can therefore compare blends by looking at the top byte alone.
std::array<std::uint32_t, 256> Colours() {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = 0x01000000u * static_cast<std::uint32_t>(i) + 7;
  }
  return colours;
}

// The picture must lie wholly inside the target, since Draw throws otherwise. Of the cases below
// only the last, 1200 rows tall, reaches the 800 rows that scan lines need.
struct ScalerCase {
  FrameSize source;
  FrameSize target;
  Rect picture;
};
// Twice, three times and a fraction across, and smaller than the source.
const std::vector<ScalerCase> kScalerCases = {
    {{4, 3}, {10, 7}, {1, 2, 8, 3}},
    {{4, 3}, {12, 9}, {0, 1, 12, 6}},
    {{4, 3}, {9, 5}, {1, 0, 7, 5}},
    {{9, 4}, {8, 4}, {0, 0, 8, 4}},
    // Tall enough for scan lines: three rows a line.
    {{4, 3}, {6, 1203}, {1, 2, 5, 1200}},
};

TEST(Scaler32, DrawsThroughTheColourTableIntoThePictureAndFillsTheBars) {
  const auto colours = Colours();
  for (const ScalerCase& c : kScalerCases) {
    const auto indices = Numbered(c.source);
    const FrameSize shown{c.picture.width, c.picture.height};
    std::vector<std::uint8_t> expected(static_cast<std::size_t>(shown.width * shown.height));
    ScaleNearest(indices, c.source, expected, shown);
    Framebuffer buffer(c.target);
    Scaler32 scaler;
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reuses the maps
      const auto& drawn = scaler.Draw(indices, c.source, colours, buffer.Bytes(), buffer.pitch * 4,
                                      c.target, c.picture, 0xB1);
      // Without a list of changes the whole target is reported as one rectangle, bars included.
      EXPECT_EQ(drawn, (std::vector<Rect>{{0, 0, c.target.width, c.target.height}}));
      for (int y = 0; y < c.target.height; ++y) {
        // Runs to the pitch and not to the target's width, so that the padding is checked too.
        for (int x = 0; x < buffer.pitch; ++x) {
          const Rect& p = c.picture;
          const std::uint32_t got = buffer.At(x, y);
          if (x >= c.target.width) {
            ASSERT_EQ(got, 0xDEADBEEF) << "padding touched at " << x << "," << y;
          } else if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) {
            ASSERT_EQ(got,
                      colours[expected[static_cast<std::size_t>((y - p.y) * p.width + x - p.x)]])
                << c.picture.width << " wide, at " << x << "," << y;
          } else {
            // The bar colour is written as given and not looked up in the table, where entry 0xB1
            // would be 0xB1000007.
            ASSERT_EQ(got, 0xB1u) << "bar at " << x << "," << y;
          }
        }
      }
    }
  }
}

// Draws the new picture twice: whole, with a fresh scaler, and as changes on top of the old
// picture. The second way needs the same scaler, buffer and placement as the drawing before it,
// because whatever the spans leave out must already be there.
TEST(Scaler32, DrawingWhatChangedGivesTheWholeDrawingAndTouchesNothingElse) {
  const auto colours = Colours();
  for (const Scaling scaling : {Scaling::kNearest, Scaling::kSharp})
    for (const bool scanLines : {false, true})
      for (const ScalerCase& c : kScalerCases) {
        const auto before = Numbered(c.source);
        auto after = before;
        // One pixel, a run across two rows, and a whole row change.
        const int w = c.source.width;
        after[1] = 200;
        after[static_cast<std::size_t>(w + 2)] = 201;
        after[static_cast<std::size_t>(w + 3)] = 202;
        for (int x = 0; x < w; ++x) after[static_cast<std::size_t>(2 * w + x)] ^= 0x80;
        std::vector<Span> changed;
        // For the 4 x 3 sources this gives {1, 2}, {2, 4} and {0, 4}, the end being one past the
        // last changed pixel. The 9 x 4 source also has an unchanged fourth row, given as {0, 0}.
        ChangedSpans(before, after, w, {}, changed);

        Framebuffer full(c.target);
        Scaler32(scaling, scanLines)
            .Draw(after, c.source, colours, full.Bytes(), full.pitch * 4, c.target, c.picture,
                  0xB1);
        Framebuffer partial(c.target);
        Scaler32 scaler(scaling, scanLines);
        scaler.Draw(before, c.source, colours, partial.Bytes(), partial.pitch * 4, c.target,
                    c.picture, 0xB1);
        // A full copy of the pixels, taken before the second drawing overwrites them in place.
        const Framebuffer previous = partial;
        const std::vector<Rect> drawn =
            scaler.Draw(after, c.source, colours, partial.Bytes(), partial.pitch * 4, c.target,
                        c.picture, 0xB1, changed);
        EXPECT_EQ(partial.pixels, full.pixels) << c.picture.width << " wide";
        // Whatever differs from the drawing before lies in the rectangles given.
        for (int y = 0; y < c.target.height; ++y) {
          for (int x = 0; x < c.target.width; ++x) {
            if (partial.At(x, y) == previous.At(x, y)) continue;
            bool inside = false;
            for (const Rect& r : drawn) {
              inside = inside || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
            }
            EXPECT_TRUE(inside) << c.picture.width << " wide, " << x << "," << y;
          }
        }
        ASSERT_FALSE(drawn.empty());
      }
}

// Sharp scaling draws each pixel as its source pixel's colour where the
// samples name one source pixel, and otherwise as a colour between those of
// the pixels they blend (each channel between theirs).
TEST(Scaler32, SharpPixelsAreTheirSourcesOrABlendOfNeighbours) {
  const auto colours = Colours();
  for (const ScalerCase& c : kScalerCases) {
    const auto indices = Numbered(c.source);
    Framebuffer buffer(c.target);
    Scaler32(Scaling::kSharp)
        .Draw(indices, c.source, colours, buffer.Bytes(), buffer.pitch * 4, c.target, c.picture,
              0xB1);
    const auto columns = SharpAxis(c.source.width, c.picture.width);
    const auto rows = SharpAxis(c.source.height, c.picture.height);
    for (int y = 0; y < c.picture.height; ++y) {
      for (int x = 0; x < c.picture.width; ++x) {
        const AxisSample column = columns[static_cast<std::size_t>(x)];
        const AxisSample row = rows[static_cast<std::size_t>(y)];
        std::uint32_t least = 0xFFFFFFFF;
        std::uint32_t most = 0;
        // Visits one, two or four source pixels. The neighbour is read only where the weight is
        // not 0, since first may otherwise be the last row or column.
        for (int dy = 0; dy <= (row.weight != 0 ? 1 : 0); ++dy) {
          for (int dx = 0; dx <= (column.weight != 0 ? 1 : 0); ++dx) {
            const std::uint32_t colour = colours[indices[static_cast<std::size_t>(
                (row.first + dy) * c.source.width + column.first + dx)]];
            least = std::min(least, colour);
            most = std::max(most, colour);
          }
        }
        // Colours() differs only in the top byte, and by whole steps of it.
        const std::uint32_t got = buffer.At(c.picture.x + x, c.picture.y + y);
        EXPECT_GE(got >> 24, least >> 24) << c.picture.width << " wide, at " << x << "," << y;
        EXPECT_LE(got >> 24, most >> 24) << c.picture.width << " wide, at " << x << "," << y;
        // Neighbours in Numbered differ, so this happens only where a single source pixel is
        // shown. It must then come through exactly, low bytes included, with no rounding from the
        // blending.
        if (least == most) {
          EXPECT_EQ(got, least) << c.picture.width << " wide, at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Scaler32, ScanLinesShadeEachRowOfThePictureAndNotTheBars) {
  const auto colours = Colours();
  for (const ScalerCase& c : kScalerCases) {
    const auto indices = Numbered(c.source);
    Framebuffer plain(c.target);
    Scaler32(Scaling::kSharp)
        .Draw(indices, c.source, colours, plain.Bytes(), plain.pitch * 4, c.target, c.picture,
              0xB1);
    Framebuffer lined(c.target);
    Scaler32(Scaling::kSharp, true)
        .Draw(indices, c.source, colours, lined.Bytes(), lined.pitch * 4, c.target, c.picture,
              0xB1);
    const auto shares = ScanLineLitShares(c.picture.height);
    for (int y = 0; y < c.target.height; ++y) {
      for (int x = 0; x < c.target.width; ++x) {
        const bool inside = x >= c.picture.x && x < c.picture.x + c.picture.width &&
                            y >= c.picture.y && y < c.picture.y + c.picture.height;
        // The empty test also guards the indexing of shares below. Pictures under 800 rows have no
        // shares at all.
        if (!inside || shares.empty()) {
          // Bars, and a picture too short for scan lines, as without them.
          ASSERT_EQ(lined.At(x, y), plain.At(x, y)) << c.picture.height << " at " << x << "," << y;
          continue;
        }
        // Shares count from the picture's top and not the target's. In the 1200-row case the
        // picture starts at target row 2, so rows 2, 3 and 4 are full, half and none.
        const auto levels = ScanLineLevels(shares[static_cast<std::size_t>(y - c.picture.y)]);
        std::uint32_t expected = 0;
        for (int byte = 0; byte < 4; ++byte) {
          // The shift binds tighter than the mask, so this picks out one byte at a time. All four
          // bytes go through the table, the top one included, which is where Colours() keeps its
          // differences.
          expected |= static_cast<std::uint32_t>(levels[plain.At(x, y) >> (8 * byte) & 0xFF])
                      << (8 * byte);
        }
        ASSERT_EQ(lined.At(x, y), expected) << c.picture.width << " wide, at " << x << "," << y;
      }
    }
  }
}

TEST(Scaler32, AFlatAreaWithScanLinesIsAsBrightAsWithout) {
  // Every 8-bit level the DAC gives (6-bit steps), grey, over a whole
  // picture of the heights a window has.
  constexpr FrameSize kSource{2, 2};
  const std::vector<std::uint8_t> flat(4, 0);
  for (const int height : {800, 960, 1080, 1200, 1440}) {
    const FrameSize target{4, height};
    for (int dac = 0; dac < 64; ++dac) {
      // Stretches 0 to 63 over 0 to 255, rounding down: 32 becomes 129 and 63 becomes 255.
      const auto level = static_cast<std::uint32_t>(dac * 255 / 63);
      std::array<std::uint32_t, 256> colours{};
      colours[0] = level << 16 | level << 8 | level;
      Framebuffer lined(target);
      Scaler32(Scaling::kInteger, true)
          .Draw(flat, kSource, colours, lined.Bytes(), lined.pitch * 4, target,
                {0, 0, target.width, target.height}, 0);
      double sum = 0;
      for (int y = 0; y < height; ++y) sum += lined.At(1, y) & 0xFF;
      // Averages one byte down a single column, which is enough because every source pixel has the
      // same colour. The margin is 5 percent plus half a level for rounding, so black must stay
      // within 0.5 and white within 13.25.
      EXPECT_NEAR(sum / height, level, 0.05 * level + 0.5) << height << " rows, level " << level;
    }
  }
}

TEST(Scaler32, RefusesAPictureOutsideTheTargetAndChangesOfTheWrongSize) {
  const auto colours = Colours();
  const auto indices = Numbered({4, 3});
  Framebuffer buffer({10, 7});
  Scaler32 scaler;
  // The picture would end at column 4 + 8 = 12 of a target 10 wide.
  EXPECT_THROW(scaler.Draw(indices, {4, 3}, colours, buffer.Bytes(), buffer.pitch * 4, {10, 7},
                           Rect{4, 0, 8, 3}, 0),
               std::invalid_argument);
  // One span is needed for each source row, and this source has three. The picture in the next
  // call is a valid one, so the count is the only reason left to refuse.
  const std::vector<Span> tooFew(2);
  EXPECT_THROW(scaler.Draw(indices, {4, 3}, colours, buffer.Bytes(), buffer.pitch * 4, {10, 7},
                           Rect{1, 2, 8, 3}, 0, tooFew),
               std::invalid_argument);
}

// A span is the first changed pixel and one past the last, so row 3 with changes at 8 and 16 gives
// {8, 17}, and an unchanged row gives {0, 0}. A width of 21 is two groups of eight and five left
// over, which puts columns 16 and 20 in the remainder.
TEST(ChangedSpans, FindsTheFirstAndLastChangedPixelOfEachRow) {
  const int width = 21;  // not a multiple of the eight pixels compared at once
  std::vector<std::uint8_t> before(static_cast<std::size_t>(width) * 5, 9);
  auto after = before;
  after[static_cast<std::size_t>(width + 5)] = 1;  // row 1: one pixel
  after[static_cast<std::size_t>(2 * width)] = 1;  // row 2: both ends
  after[static_cast<std::size_t>(3 * width - 1)] = 1;
  after[static_cast<std::size_t>(3 * width + 8)] = 1;  // row 3: across a word edge
  after[static_cast<std::size_t>(3 * width + 16)] = 1;
  std::vector<Span> spans;
  ChangedSpans(before, after, width, {}, spans);
  EXPECT_EQ(spans, (std::vector<Span>{{0, 0}, {5, 6}, {0, 21}, {8, 17}, {0, 0}}));
  EXPECT_THROW(ChangedSpans(before, std::vector<std::uint8_t>(10), width, {}, spans),
               std::invalid_argument);
}

// A recoloured entry looks different on screen although its index stays the same, so comparing
// pixels alone would miss it. Each row's span covers both kinds of change: row 1 has entry 9 at 10
// and a new pixel at 25, giving {10, 26}. Row 2 has neither and stays empty.
TEST(ChangedSpans, RowsShowingARecolouredEntryChangeWhereverItIs) {
  const int width = 30;
  std::vector<std::uint8_t> before(static_cast<std::size_t>(width) * 4, 1);
  before[3] = 7;  // row 0: entry 7 at 3 and 20
  before[20] = 7;
  before[static_cast<std::size_t>(width + 10)] = 9;  // row 1: entry 9 at 10
  auto after = before;
  after[static_cast<std::size_t>(width + 25)] = 2;     // row 1: and a changed pixel at 25
  after[static_cast<std::size_t>(3 * width + 4)] = 2;  // row 3: a changed pixel only
  std::vector<Span> spans;
  // Entry 200 appears in no row, so recolouring it must not widen any span.
  const std::vector<std::uint8_t> recoloured = {7, 9, 200};
  ChangedSpans(before, after, width, recoloured, spans);
  EXPECT_EQ(spans, (std::vector<Span>{{3, 21}, {10, 26}, {0, 0}, {4, 5}}));
}

}  // namespace
}  // namespace hosts::render
