// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace intro {

// The canvas: 200 rows of 291 bytes. Columns 0-288 of every row are refilled
// from the picture; rows 0-179 of them are shown.
inline constexpr int kCanvasWidth = 291;
inline constexpr int kCanvasHeight = 200;
inline constexpr int kCanvasColumnsShown = 289;
inline constexpr int kCanvasRowsShown = 180;
inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 200;

// The lens: a 41x41 outline around a 39x39 magnified interior.
inline constexpr int kLensSide = 40;  // LensBuffer is 40 x 40, offsets 1 to 40
inline constexpr int kLensInterior = 39;
inline constexpr int kOutlineLast = 40;
inline constexpr std::uint8_t kOutlineColour = 7;

// Interior offset p (1..39) shows the snapshot at offset p div 2 + 5: the
// 20x20 block at offsets 5 to 24, doubled. It is not centred: the lens centre,
// offset 20, shows offset 15.
constexpr int MagnifiedSourceOffset(int p) { return p / 2 + 5; }

// Bars: channel ch is 20 columns wide, starting 31 columns right of the one
// before, standing on row 170 - 9 ch and growing 5 L + 1 rows upwards.
inline constexpr int kBarWidth = 20;
inline constexpr int kChannels = 9;
constexpr int BarBottomRow(int channel) { return 170 - 9 * channel; }
constexpr int BarColumn(int channel, int stripe, int bandRow) {
  return 31 * channel + stripe + bandRow;
}
constexpr int BarHeight(int level) { return 5 * level + 1; }
// Levels of 195 and more draw nothing, and neither does 0; the player sends
// 0 to 15, or 255 when a channel is idle.
constexpr bool BarDrawn(int level) { return level != 0 && level < 195; }

// Column j (1..20) of every bar: a shading from near black through greys to
// light grey, twice.
inline constexpr std::array<std::uint8_t, kBarWidth + 1> BarColours = {
    0, 31, 30, 29, 17, 16, 11, 12, 13, 14, 65, 31, 30, 29, 17, 16, 11, 12, 13, 14, 65};

// Draws the nine bars into a canvas of kCanvasWidth columns. Every pixel
// position draws random(2) once, left to right and row by row up each bar, and
// its pixel is set when the draw gives 0: `drawRow()` makes the twenty draws of
// one row and returns which gave 0 (bit j - 1 for column j). Clipped rows draw
// too, so the sparkle is the same whatever is clipped. Levels the player never
// sends (20 to 194) would reach above the canvas on high channels: such bars
// are clipped at row 0.
template <typename Canvas, typename Levels, typename RowDraws>
void DrawLevelBars(Canvas& canvas, const Levels& levels, int bandRow, RowDraws&& drawRow) {
  for (int ch = 0; ch < kChannels; ++ch) {
    const int level = levels[static_cast<std::size_t>(ch)];
    if (!BarDrawn(level)) continue;
    for (int k = 0; k < BarHeight(level); ++k) {
      const int row = BarBottomRow(ch) - k;
      const std::uint32_t set = drawRow();
      if (row < 0) continue;
      auto* line =
          &canvas[static_cast<std::size_t>(row * kCanvasWidth + BarColumn(ch, 0, bandRow))];
      for (int j = 1; j <= kBarWidth; ++j) {
        // Half the pixels are set, at random: masks, not a branch the
        // processor would mispredict every other time.
        const auto keep = static_cast<std::uint8_t>((set >> (j - 1) & 1) - 1);
        line[j] = static_cast<std::uint8_t>((line[j] & keep) |
                                            (BarColours[static_cast<std::size_t>(j)] & ~keep));
      }
    }
  }
}

// The credits' scan-line shift for scroll column k: k mod 32 folded at 16, a
// triangle whose top and bottom are held for two steps.
constexpr std::uint8_t PresetRowScanFor(std::uint16_t k) {
  const int j = k % 32;
  return static_cast<std::uint8_t>(j <= 15 ? j : 31 - j);
}

}  // namespace intro
