// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/render/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hosts::render {
namespace {

// A text frame of blank black cells (attribute 00h) and a font whose glyph
// rows are easy to tell apart: row r of every glyph but 00h is `rowBits[r]`.
class TextFrameTest : public ::testing::Test {
 protected:
  TextFrameTest() : pixels(static_cast<std::size_t>(kTextWidth) * kTextHeight) {
    frame.mode = platform::VideoMode::kText80x25;
    frame.cells.assign(
        static_cast<std::size_t>(platform::kTextColumns) * platform::kTextRowsScanned * 2, 0);
    frame.cursorStart = 0x20;  // hidden unless a test shows it
    for (int glyph = 1; glyph < kFontGlyphs; ++glyph) {
      for (int row = 0; row < kFontRows; ++row) {
        font[static_cast<std::size_t>(glyph * kFontRows + row)] = rowBits[row];
      }
    }
  }

  void Cell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
    const std::size_t at = static_cast<std::size_t>((row * platform::kTextColumns + column) * 2);
    frame.cells[at] = character;
    frame.cells[at + 1] = attribute;
  }
  void Render() { RenderTextFrame(frame, pixels, font); }
  std::uint8_t Pixel(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * kTextWidth + static_cast<std::size_t>(x)];
  }
  // One scan line of a cell as '#' for foreground and '.' for background.
  std::string CellLine(int column, int y, std::uint8_t foreground, std::uint8_t background) const {
    std::string line;
    for (int dot = 0; dot < kCellWidth; ++dot) {
      const std::uint8_t p = Pixel(column * kCellWidth + dot, y);
      line += p == foreground ? '#' : p == background ? '.' : '?';
    }
    return line;
  }

  static constexpr std::uint8_t rowBits[kFontRows] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04,
                                                      0x02, 0x01, 0xF0, 0x0F, 0xAA, 0x55,
                                                      0xFF, 0x81, 0x3C, 0x00};
  FontBitmap font{};
  platform::VideoFrame frame;
  std::vector<std::uint8_t> pixels;
};

constexpr std::uint8_t kBlue = platform::kTextAttributePalette[1];
constexpr std::uint8_t kLightGrey = platform::kTextAttributePalette[7];
constexpr std::uint8_t kYellow = platform::kTextAttributePalette[14];
constexpr std::uint8_t kWhite = platform::kTextAttributePalette[15];

TEST_F(TextFrameTest, ACellShowsItsGlyphRowsInItsColoursWithABlankNinthDot) {
  Cell(3, 2, 'A', 0x1E);  // yellow on blue
  Render();
  const std::vector<std::string> expected = {"#........", ".#.......", "..#......", "...#.....",
                                             "....#....", ".....#...", "......#..", ".......#.",
                                             "####.....", "....####.", "#.#.#.#..", ".#.#.#.#.",
                                             "########.", "#......#.", "..####...", "........."};
  for (int line = 0; line < kFontRows; ++line) {
    EXPECT_EQ(CellLine(3, 2 * platform::kCharacterHeight + line, kYellow, kBlue), expected[line])
        << line;
  }
  // The neighbours keep the blank cells' black.
  EXPECT_EQ(Pixel(3 * kCellWidth - 1, 2 * platform::kCharacterHeight), 0);
  EXPECT_EQ(Pixel(4 * kCellWidth, 2 * platform::kCharacterHeight), 0);
}

TEST_F(TextFrameTest, OnlyTheLineDrawingCharactersRepeatTheirEighthDot) {
  // Row 7 of the test font has only the 8th dot set.
  const std::vector<std::pair<std::uint8_t, bool>> cases = {
      {0x41, false}, {0xB3, false}, {0xBF, false}, {0xC0, true}, {0xC4, true},
      {0xDA, true},  {0xDF, true},  {0xE0, false}, {0xFF, false}};
  for (std::size_t i = 0; i < cases.size(); ++i) Cell(static_cast<int>(i), 0, cases[i].first, 0x07);
  Render();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int column = static_cast<int>(i);
    EXPECT_EQ(CellLine(column, 7, kLightGrey, 0), cases[i].second ? ".......##" : ".......#.")
        << std::hex << int{cases[i].first};
    // A row whose 8th dot is clear leaves the 9th clear as well.
    EXPECT_EQ(CellLine(column, 0, kLightGrey, 0), "#........");
  }
}

TEST_F(TextFrameTest, ColoursGoThroughTheAttributePaletteAndBit7BlinksInsteadOfBrightening) {
  Cell(0, 0, 0xDB, 0x4E);  // yellow on red
  Cell(1, 0, 0xDB, 0xF1);  // blinking blue on light grey, not on white
  frame.number = 0;
  Render();
  EXPECT_EQ(Pixel(0, 12), kYellow);
  EXPECT_EQ(Pixel(0, 15), platform::kTextAttributePalette[4]);
  EXPECT_EQ(Pixel(kCellWidth, 12), kBlue);
  EXPECT_EQ(Pixel(kCellWidth, 15), kLightGrey);
}

TEST_F(TextFrameTest, BlinkingCharactersShowFor16FramesAndHideFor16) {
  Cell(5, 4, 'X', 0x8F);                              // blinking white on black
  Cell(6, 4, 'X', 0x0F);                              // steady
  const int y = 4 * platform::kCharacterHeight + 12;  // the test font's full row
  const std::vector<std::pair<std::uint64_t, bool>> shownAt = {
      {0, true}, {15, true}, {16, false}, {31, false}, {32, true}, {47, true}, {48, false}};
  for (const auto& [number, shown] : shownAt) {
    frame.number = number;
    Render();
    EXPECT_EQ(CellLine(5, y, kWhite, 0), shown ? "########." : ".........") << number;
    EXPECT_EQ(CellLine(6, y, kWhite, 0), "########.") << number;
  }
}

TEST_F(TextFrameTest, TheCursorFillsItsScanLinesAcrossNineDotsAndBlinksEvery8Frames) {
  Cell(10, 9, ' ', 0x1E);
  frame.cursorColumn = 10;
  frame.cursorRow = 9;
  frame.cursorStart = 0x0C;
  frame.cursorEnd = 0x0D;
  for (std::uint64_t number : {0, 7, 8, 15, 16}) {
    frame.number = number;
    Render();
    const bool on = (number / 8) % 2 == 0;
    for (int line = 0; line < kFontRows; ++line) {
      // Glyph 20h of the test font is drawn like any other; the cursor covers it.
      const bool cursorLine = on && (line == 12 || line == 13);
      const std::string drawn = CellLine(10, 9 * platform::kCharacterHeight + line, kYellow, kBlue);
      if (cursorLine) {
        EXPECT_EQ(drawn, "#########") << number << " line " << line;
      } else {
        EXPECT_NE(drawn, "#########") << number << " line " << line;
      }
    }
  }
}

TEST_F(TextFrameTest, TheCursorIsHiddenByBit5OrByAStartBelowItsEnd) {
  Cell(0, 0, 0, 0x07);  // glyph 00h is blank in the test font
  struct Shape {
    std::uint8_t start, end;
    int firstLine, lastLine;  // -1: hidden
  };
  const std::vector<Shape> shapes = {
      {0x0C, 0x0D, 12, 13}, {0x00, 0x0F, 0, 15},  {0x06, 0x06, 6, 6},  {0x2C, 0x0D, -1, -1},
      {0x20, 0x20, -1, -1}, {0x0D, 0x0C, -1, -1}, {0x0E, 0x1F, 14, 15}};
  for (const Shape& shape : shapes) {
    frame.cursorStart = shape.start;
    frame.cursorEnd = shape.end;
    Render();
    for (int line = 0; line < kFontRows; ++line) {
      const bool expected = line >= shape.firstLine && line <= shape.lastLine;
      EXPECT_EQ(CellLine(0, line, kLightGrey, 0), expected ? "#########" : ".........")
          << std::hex << int{shape.start} << "/" << int{shape.end} << " line " << std::dec << line;
    }
  }
}

TEST_F(TextFrameTest, PresetRowScanMovesTheScreenUpAndBringsIn26thRow) {
  for (int line = 0; line < kFontRows; ++line) font[0xDB * kFontRows + line] = 0xFF;
  // Each row has a cell whose colour names the row, so every scan line of
  // the output tells which text row and glyph line it shows.
  for (int row = 0; row < platform::kTextRowsScanned; ++row)
    Cell(0, row, 0xDB, static_cast<std::uint8_t>(row % 16));
  auto rowShown = [&](int y) {
    const std::uint8_t colour = Pixel(0, y);
    for (int c = 0; c < 16; ++c) {
      if (platform::kTextAttributePalette[static_cast<std::size_t>(c)] == colour) return c;
    }
    return -1;
  };
  for (int shift : {0, 1, 9, 15}) {
    frame.presetRowScan = static_cast<std::uint8_t>(shift);
    Render();
    for (int y = 0; y < kTextHeight; ++y) {
      const int source = y + shift;
      ASSERT_EQ(rowShown(y), (source / platform::kCharacterHeight) % 16)
          << "shift " << shift << " y " << y;
    }
  }
}

TEST_F(TextFrameTest, APresetRowScanPastTheCharacterHeightCountsOnThroughBlankLines) {
  Cell(0, 0, 'A', 0x07);
  Cell(0, 1, 'A', 0x0E);
  frame.presetRowScan = 20;
  Render();
  // The counter runs 20..31 (no glyph there), wraps to 0 and shows all of row 0.
  for (int y = 0; y < 12; ++y) EXPECT_EQ(CellLine(0, y, kLightGrey, 0), ".........") << y;
  EXPECT_EQ(CellLine(0, 12, kLightGrey, 0), "#........");
  EXPECT_EQ(CellLine(0, 12 + 12, kLightGrey, 0), "########.");
  EXPECT_EQ(CellLine(0, 28, kYellow, 0), "#........");
}

TEST_F(TextFrameTest, EachScanLineShowsTheBandItWasDrawnIn) {
  // Drawn before the change: row 1 held 'A' in yellow, with the cursor on it.
  Cell(0, 1, 'B', 0x0F);
  frame.presetRowScan = 3;
  platform::ScanBand band;
  band.endLine = 16;  // row 1's first 3 lines (13 to 15) are in the band
  band.firstRow = 0;
  band.rows.assign(2 * platform::kTextRowBytes, 0);
  band.rows[platform::kTextRowBytes] = 'A';
  band.rows[platform::kTextRowBytes + 1] = 0x0E;
  band.rows[1] = 0x0E;  // the cursor takes its cell's foreground
  band.cursorStart = 0;
  band.cursorEnd = 15;
  band.cursorRow = 0;
  frame.bands.push_back(band);
  Render();
  EXPECT_EQ(CellLine(0, 12, kYellow, 0), "#########") << "row 0, the band's cursor";
  EXPECT_EQ(CellLine(0, 13, kYellow, 0), "#........") << "row 1, glyph line 0, from the band";
  EXPECT_EQ(CellLine(0, 15, kYellow, 0), "..#......") << "glyph line 2, from the band";
  EXPECT_EQ(CellLine(0, 16, kWhite, 0), "...#.....") << "glyph line 3, from the frame";
  // A band that lacks a row its lines show is refused.
  frame.bands[0].rows.resize(platform::kTextRowBytes);
  EXPECT_THROW(Render(), std::invalid_argument);
}

TEST(RenderFrame, AFrameSplitByADacChangeShowsBothPalettesThroughOne) {
  platform::VideoFrame frame;
  frame.mode = platform::VideoMode::kGraphics320x200;
  frame.pixels.assign(64000, 5);
  frame.pixels[0] = 6;
  frame.dac[5 * 3] = 40;  // entry 5 after the change; entry 6 the same throughout
  frame.dac[6 * 3 + 1] = 20;
  platform::ScanBand band;
  band.endLine = 100;  // rows 0 to 49
  band.dac = frame.dac;
  band.dac[5 * 3] = 10;
  band.rows.assign(50 * 320, 5);
  band.rows[0] = 6;
  frame.bands.push_back(band);
  std::vector<std::uint8_t> out(64000);
  const PaletteRgb8 palette = RenderFrame(frame, out);
  auto red = [&](std::size_t pixel) { return palette[std::size_t{out[pixel]} * 3]; };
  auto green = [&](std::size_t pixel) { return palette[std::size_t{out[pixel]} * 3 + 1]; };
  EXPECT_EQ(red(1), 10 * 255 / 63) << "the band's colour above the change";
  EXPECT_EQ(red(49 * 320), 10 * 255 / 63);
  EXPECT_EQ(red(50 * 320), 40 * 255 / 63) << "the frame's below";
  EXPECT_EQ(out[50 * 320], 5) << "the lines below the change keep their indices";
  EXPECT_EQ(out[0], 6) << "an entry the change left alone keeps its index";
  EXPECT_EQ(green(0), 20 * 255 / 63);
}

TEST(RenderFrame, GraphicsFramesAreTheirPixels) {
  platform::VideoFrame frame;
  frame.mode = platform::VideoMode::kGraphics320x200;
  frame.pixels.resize(static_cast<std::size_t>(platform::kGraphicsWidth) *
                      platform::kGraphicsHeight);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i)
    frame.pixels[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> out(frame.pixels.size());
  RenderFrame(frame, out);
  EXPECT_EQ(out, frame.pixels);
  EXPECT_EQ(NativeSize(platform::VideoMode::kGraphics320x200), (FrameSize{320, 200}));
  EXPECT_EQ(NativeSize(platform::VideoMode::kText80x25), (FrameSize{720, 400}));
}

TEST(RenderFrame, WrongSizesAreRefused) {
  platform::VideoFrame text;
  text.cells.resize(static_cast<std::size_t>(platform::kTextColumns) * platform::kTextRowsScanned *
                    2);
  std::vector<std::uint8_t> small(100);
  EXPECT_THROW(RenderTextFrame(text, small), std::invalid_argument);
  text.cells.resize(80 * 25 * 2);
  std::vector<std::uint8_t> room(static_cast<std::size_t>(kTextWidth) * kTextHeight);
  EXPECT_THROW(RenderTextFrame(text, room), std::invalid_argument);
  platform::VideoFrame graphics;
  graphics.mode = platform::VideoMode::kGraphics320x200;
  std::vector<std::uint8_t> pixels(64000);
  EXPECT_THROW(RenderGraphicsFrame(graphics, pixels), std::invalid_argument);
}

TEST(DacToRgb8, SpreadsSixBitsOverEight) {
  platform::DacTable dac{};
  dac[0] = 0;
  dac[1] = 63;
  dac[2] = 32;
  dac[3] = 1;
  dac[767] = 62;
  const PaletteRgb8 rgb = DacToRgb8(dac);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(rgb[2], 129);
  EXPECT_EQ(rgb[3], 4);
  EXPECT_EQ(rgb[767], 250);
}

// The font made from the system's console font is the VGA's: spot checks of
// glyphs whose shape is not in doubt.
TEST(Font8x16, HoldsTheCodePage437Glyphs) {
  auto glyph = [](int c) {
    return std::vector<std::uint8_t>(kFont8x16.begin() + c * kFontRows,
                                     kFont8x16.begin() + (c + 1) * kFontRows);
  };
  EXPECT_EQ(glyph(0x20), std::vector<std::uint8_t>(16, 0x00));
  EXPECT_EQ(glyph(0xDB), std::vector<std::uint8_t>(16, 0xFF));  // full block
  // Lower and upper half blocks.
  const std::vector<std::uint8_t> lower = glyph(0xDC);
  const std::vector<std::uint8_t> upper = glyph(0xDF);
  for (int row = 0; row < kFontRows; ++row) {
    EXPECT_EQ(lower[static_cast<std::size_t>(row)] | upper[static_cast<std::size_t>(row)], 0xFF);
    EXPECT_EQ(lower[static_cast<std::size_t>(row)] & upper[static_cast<std::size_t>(row)], 0x00);
  }
  // The horizontal box line: one full row, and its right end reaches the 8th dot.
  int fullRows = 0;
  for (std::uint8_t bits : glyph(0xC4)) fullRows += bits == 0xFF ? 1 : 0;
  EXPECT_EQ(fullRows, 1);
  // The vertical box line has the same dots in every row.
  const std::vector<std::uint8_t> vertical = glyph(0xB3);
  EXPECT_NE(vertical[0], 0);
  for (std::uint8_t bits : vertical) EXPECT_EQ(bits, vertical[0]);
}

}  // namespace
}  // namespace hosts::render
