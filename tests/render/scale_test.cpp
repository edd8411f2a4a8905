/*
 * Checks the arithmetic that fits a picture into a window, the window and screenshot sizes, and
 * the nearest-neighbour scaling of 8-bit images. ScaleNearest is first compared with plain integer
 * division; its output then serves as the reference for Scaler32, which also looks up colours and
 * fills the bars in a 32-bit buffer.
 */
#include "platform/render/scale.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace platform::render {
namespace {

constexpr FrameSize kGraphics{320, 200};
constexpr FrameSize kText{720, 400};

TEST(PictureRect, KeepsTheShapeAndCentresItBetweenBlackBars) {
  struct Case {
    FrameSize window;
    FrameSize native;
    bool square;
    Rect expected;
  };
  // The picture takes the full window in one direction, and the other side is rounded to the
  // nearest pixel: 720x400 with square pixels in 640 columns needs 355.6 rows, so 356, with (480 -
  // 356) / 2 = 62 above. An odd spare pixel goes to the right: 1001 - 933 = 68 splits evenly, but
  // 641 - 640 = 1 gives x = 0.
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

TEST(WindowScale, TheDefaultIsTheLargestMultipleOf640x480ThatFitsWithItsFrame) {
  // The frame needs room too: 1280x960 fits inside 1920x1000 with 40 rows to spare, yet the scale
  // stays 1, while 1050 rows allow 2. The result does not drop below 1, even for a desktop smaller
  // than 640x480.
  const std::vector<std::pair<FrameSize, int>> cases = {
      {{1024, 768}, 1},  {{1366, 738}, 1},  {{1920, 1050}, 2}, {{1920, 1000}, 1}, {{2560, 1400}, 2},
      {{2560, 1600}, 3}, {{3840, 2110}, 4}, {{640, 480}, 1},   {{320, 200}, 1}};
  for (const auto& [desktop, scale] : cases) {
    EXPECT_EQ(DefaultWindowScale(desktop), scale) << desktop.width << "x" << desktop.height;
  }
  EXPECT_EQ(WindowSizeForScale(3), (FrameSize{1920, 1440}));
}

TEST(AspectShot, Is1600x1200OrAWholeMultipleWithSquarePixels) {
  EXPECT_EQ(AspectShotSize(kGraphics, false), (FrameSize{1600, 1200}));
  EXPECT_EQ(AspectShotSize(kText, false), (FrameSize{1600, 1200}));
  // 320x200 times 5 is 1600x1000. For 720x400 the factor is 2, as 3 would make it 2160 wide,
  // beyond 1600.
  EXPECT_EQ(AspectShotSize(kGraphics, true), (FrameSize{1600, 1000}));
  EXPECT_EQ(AspectShotSize(kText, true), (FrameSize{1440, 800}));
}

std::vector<std::uint8_t> Numbered(FrameSize size) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width * size.height));
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      pixels[static_cast<std::size_t>(y * size.width + x)] = static_cast<std::uint8_t>(x + 3 * y);
    }
  }
  return pixels;
}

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

TEST(ScaleNearest, TextAt640WideKeepsTheEightFontDotsAndDropsTheNinth) {
  for (int x = 0; x < 640; ++x) {
    const int cell = x / 8;
    // Eight output dots cover nine source dots: x = 15 lies in cell 1 and reads 9 + 7 = 16, then x
    // = 16 reads 18, so column 17 is skipped.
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
  // With t rows shown three times and the rest twice, 3t + 2(200 - t) = 480 gives t = 80.
  EXPECT_EQ(threes, 80);
}

TEST(ScaleNearest, RefusesSpansThatDoNotMatchTheirSizes) {
  std::vector<std::uint8_t> source(12);
  std::vector<std::uint8_t> destination(10);
  // Here the source fits 4x3 but the destination has 10 bytes for 9 pixels; in the next call the
  // destination fits and the source has 12 for 15.
  EXPECT_THROW(ScaleNearest(source, {4, 3}, destination, {3, 3}), std::invalid_argument);
  EXPECT_THROW(ScaleNearest(source, {5, 3}, destination, {5, 2}), std::invalid_argument);
}

TEST(Scaler32, DrawsThroughTheColourTableIntoThePictureAndFillsTheBars) {
  const FrameSize source{4, 3};
  const auto indices = Numbered(source);
  std::array<std::uint32_t, 256> colours{};
  // The index sits in the top byte and the low byte is 7, so the colours are distinct and none
  // equals the bar colour or the padding marker.
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = 0x01000000u * static_cast<std::uint32_t>(i) + 7;
  const FrameSize target{10, 7};
  const Rect picture{1, 2, 8, 3};
  const int pitchBytes = 12 * 4;  // rows with padding, as framebuffers have
  std::vector<std::uint32_t> buffer(12 * 7, 0xDEADBEEF);
  std::vector<std::uint8_t> expected(8 * 3);
  ScaleNearest(indices, source, expected, {8, 3});
  Scaler32 scaler;
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reuses the maps
    scaler.Draw(indices, source, colours, reinterpret_cast<std::uint8_t*>(buffer.data()),
                pitchBytes, target, picture, 0xB1);
    for (int y = 0; y < target.height; ++y) {
      for (int x = 0; x < 12; ++x) {
        const std::uint32_t got = buffer[static_cast<std::size_t>(y * 12 + x)];
        if (x >= target.width) {
          EXPECT_EQ(got, 0xDEADBEEF) << "padding touched at " << x << "," << y;
        } else if (x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                   y < picture.y + picture.height) {
          EXPECT_EQ(
              got, colours[expected[static_cast<std::size_t>((y - picture.y) * 8 + x - picture.x)]])
              << x << "," << y;
        } else {
          EXPECT_EQ(got, 0xB1u) << "bar at " << x << "," << y;
        }
      }
    }
  }
  // The picture would end at column 4 + 8 = 12, past the target's 10 but still inside the 12-pixel
  // pitch, so the check must use the target width.
  EXPECT_THROW(scaler.Draw(indices, source, colours, reinterpret_cast<std::uint8_t*>(buffer.data()),
                           pitchBytes, target, Rect{4, 0, 8, 3}, 0),
               std::invalid_argument);
}

}  // namespace
}  // namespace platform::render
