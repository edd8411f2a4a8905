// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/render/render.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace hosts::render {
namespace {

constexpr std::size_t kTextCellBytes =
    static_cast<std::size_t>(platform::kTextColumns) * platform::kTextRowsScanned * 2;
constexpr std::size_t kGraphicsPixels =
    static_cast<std::size_t>(platform::kGraphicsWidth) * platform::kGraphicsHeight;

// The CRT controller's Maximum Scan Line register in text mode: rows of 16 lines.
constexpr int kMaximumScanLine = platform::kCharacterHeight - 1;
// The row scan counter is five bits wide.
constexpr int kRowScanMask = 0x1F;

constexpr std::uint8_t kCursorOff = 0x20;
constexpr std::uint8_t kBlinkBit = 0x80;

// With line graphics enabled, as the BIOS leaves it in text mode, the box
// drawing characters C0h to DFh repeat their 8th dot in the 9th so that
// horizontal lines join; every other character has a blank 9th dot.
constexpr bool RepeatsEighthDot(std::uint8_t character) {
  return character >= 0xC0 && character <= 0xDF;
}

// Each byte of a glyph row widened to 8 bytes of 0xFF (dot) or 0x00, leftmost
// dot first in memory (the host is little-endian), so a cell row is drawn with one mask and one
// store.
constexpr std::array<std::uint64_t, 256> MakeDotMasks() {
  std::array<std::uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    std::uint64_t mask = 0;
    for (int dot = 0; dot < 8; ++dot) {
      if ((bits & (0x80 >> dot)) != 0) mask |= std::uint64_t{0xFF} << (8 * dot);
    }
    masks[static_cast<std::size_t>(bits)] = mask;
  }
  return masks;
}
constexpr std::array<std::uint64_t, 256> kDotMasks = MakeDotMasks();

static_assert(std::endian::native == std::endian::little);
constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

void Require(bool condition, const std::string& message) {
  if (!condition) throw std::invalid_argument(message);
}

}  // namespace

FrameSize NativeSize(platform::VideoMode mode) {
  return mode == platform::VideoMode::kGraphics320x200
             ? FrameSize{platform::kGraphicsWidth, platform::kGraphicsHeight}
             : FrameSize{kTextWidth, kTextHeight};
}

void RenderTextFrame(const platform::VideoFrame& frame, std::span<std::uint8_t> out,
                     const FontBitmap& font) {
  Require(out.size() == static_cast<std::size_t>(kTextWidth) * kTextHeight,
          "text rendering needs room for 720 x 400 pixels, got " + std::to_string(out.size()));
  Require(frame.cells.size() >= kTextCellBytes, "a text frame carries 26 rows of 80 cells, got " +
                                                    std::to_string(frame.cells.size()) + " bytes");

  const bool blinkingHidden = (frame.number / kCharacterBlinkFrames) % 2 == 1;
  const int cursorFirst = frame.cursorStart & kRowScanMask;
  const int cursorLast = frame.cursorEnd & kRowScanMask;
  // A start line below the end line hides the cursor on the VGA (the EGA wrapped it).
  const bool cursorShown = (frame.cursorStart & kCursorOff) == 0 && cursorFirst <= cursorLast &&
                           (frame.number / kCursorBlinkFrames) % 2 == 0;

  // Preset Row Scan starts the row scan counter at n in the first character
  // row. The counter moves to the next row only on reaching the Maximum Scan
  // Line, so a value above 15 counts on to 31, wraps to 0 and shows glyph lines
  // that the font leaves blank before the first row's own 16 lines.
  int row = 0;
  int line = frame.presetRowScan & kRowScanMask;
  for (int y = 0; y < kTextHeight; ++y) {
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * kTextWidth;
    const std::uint8_t* cells =
        frame.cells.data() + static_cast<std::size_t>(row) * platform::kTextColumns * 2;
    const bool cursorRow =
        cursorShown && row == frame.cursorRow && line >= cursorFirst && line <= cursorLast;
    for (int column = 0; column < platform::kTextColumns; ++column) {
      const std::uint8_t character = cells[column * 2];
      const std::uint8_t attribute = cells[column * 2 + 1];
      const std::uint8_t foreground = platform::kTextAttributePalette[attribute & 0x0F];
      // Bit 7 is the blink bit, not a background intensity, while blinking is enabled.
      const std::uint8_t background = platform::kTextAttributePalette[(attribute >> 4) & 0x07];
      std::uint8_t bits = line < kFontRows ? font[static_cast<std::size_t>(character) * kFontRows +
                                                  static_cast<std::size_t>(line)]
                                           : 0;
      if ((attribute & kBlinkBit) != 0 && blinkingHidden) bits = 0;
      bool ninthDot = RepeatsEighthDot(character) && (bits & 0x01) != 0;
      if (cursorRow && column == frame.cursorColumn) {
        // The cursor covers all nine dots in the cell's foreground colour.
        bits = 0xFF;
        ninthDot = true;
      }
      const std::uint64_t pattern =
          (background * kEveryByte) ^ (((foreground ^ background) * kEveryByte) & kDotMasks[bits]);
      std::memcpy(dst, &pattern, sizeof pattern);
      dst[8] = ninthDot ? foreground : background;
      dst += kCellWidth;
    }
    if (line == kMaximumScanLine) {
      ++row;
      line = 0;
    } else {
      line = (line + 1) & kRowScanMask;
    }
  }
}

void RenderGraphicsFrame(const platform::VideoFrame& frame, std::span<std::uint8_t> out) {
  Require(out.size() == kGraphicsPixels,
          "mode 13h rendering needs room for 320 x 200 pixels, got " + std::to_string(out.size()));
  Require(frame.pixels.size() == kGraphicsPixels,
          "a mode 13h frame carries 64000 pixels, got " + std::to_string(frame.pixels.size()));
  std::memcpy(out.data(), frame.pixels.data(), kGraphicsPixels);
}

void RenderFrame(const platform::VideoFrame& frame, std::span<std::uint8_t> out) {
  if (frame.mode == platform::VideoMode::kGraphics320x200) {
    RenderGraphicsFrame(frame, out);
  } else {
    RenderTextFrame(frame, out);
  }
}

bool RendersAlike(const platform::VideoFrame& a, const platform::VideoFrame& b) {
  if (a.mode != b.mode || a.dac != b.dac) return false;
  if (a.mode == platform::VideoMode::kGraphics320x200) return a.pixels == b.pixels;
  auto phase = [](std::uint64_t number, std::uint64_t frames) { return (number / frames) % 2; };
  return a.cells == b.cells && a.presetRowScan == b.presetRowScan &&
         a.cursorStart == b.cursorStart && a.cursorEnd == b.cursorEnd &&
         a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow &&
         phase(a.number, kCharacterBlinkFrames) == phase(b.number, kCharacterBlinkFrames) &&
         phase(a.number, kCursorBlinkFrames) == phase(b.number, kCursorBlinkFrames);
}

PaletteRgb8 DacToRgb8(const platform::DacTable& dac) {
  PaletteRgb8 rgb{};
  for (std::size_t i = 0; i < dac.size(); ++i) {
    rgb[i] = static_cast<std::uint8_t>((dac[i] & 0x3F) * 255 / 63);
  }
  return rgb;
}

}  // namespace hosts::render
