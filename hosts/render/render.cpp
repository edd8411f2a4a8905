// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/render/render.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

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

namespace {

// What a run of scan lines shows: a band of the frame, or the frame itself
// below its bands.
struct LineSource {
  int endLine = 0;
  const platform::DacTable* dac = nullptr;
  std::span<const std::uint8_t> rows;
  int firstRow = 0;
  std::uint8_t cursorStart = 0;
  std::uint8_t cursorEnd = 0;
  int cursorColumn = 0;
  int cursorRow = 0;
};

std::vector<LineSource> LineSources(const platform::VideoFrame& frame) {
  std::vector<LineSource> sources;
  sources.reserve(frame.bands.size() + 1);
  int begin = 0;
  for (const platform::ScanBand& band : frame.bands) {
    Require(band.endLine > begin && band.endLine <= platform::kScanLines,
            "the frame's bands must end in order, inside its 400 lines");
    Require(frame.mode != platform::VideoMode::kGraphics320x200 ||
                band.endLine % platform::kGraphicsLinesPerRow == 0,
            "a mode 13h band ends with a whole row of pixels");
    sources.push_back({band.endLine, &band.dac, band.rows, band.firstRow, band.cursorStart,
                       band.cursorEnd, band.cursorColumn, band.cursorRow});
    begin = band.endLine;
  }
  const bool graphics = frame.mode == platform::VideoMode::kGraphics320x200;
  sources.push_back({platform::kScanLines, &frame.dac, graphics ? frame.pixels : frame.cells, 0,
                     frame.cursorStart, frame.cursorEnd, frame.cursorColumn, frame.cursorRow});
  return sources;
}

// The bytes of memory row `row` as `source` holds them.
const std::uint8_t* SourceRow(const LineSource& source, int row, std::size_t rowBytes) {
  const auto at = static_cast<std::size_t>(row - source.firstRow) * rowBytes;
  if (row < source.firstRow || at + rowBytes > source.rows.size()) {
    throw std::invalid_argument("a band of the frame lacks row " + std::to_string(row) +
                                " of the lines it shows");
  }
  return source.rows.data() + at;
}

}  // namespace

void RenderTextFrame(const platform::VideoFrame& frame, std::span<std::uint8_t> out,
                     const FontBitmap& font) {
  Require(out.size() == static_cast<std::size_t>(kTextWidth) * kTextHeight,
          "text rendering needs room for 720 x 400 pixels, got " + std::to_string(out.size()));
  Require(frame.cells.size() >= kTextCellBytes, "a text frame carries 26 rows of 80 cells, got " +
                                                    std::to_string(frame.cells.size()) + " bytes");

  const bool blinkingHidden = (frame.number / kCharacterBlinkFrames) % 2 == 1;
  const bool cursorPhaseShown = (frame.number / kCursorBlinkFrames) % 2 == 0;
  const std::vector<LineSource> sources = LineSources(frame);
  auto source = sources.begin();

  // The row scan counter, as platform::TextScanLineAt counts it, line by line.
  int row = 0;
  int line = frame.presetRowScan & kRowScanMask;
  for (int y = 0; y < kTextHeight; ++y) {
    while (y >= source->endLine) ++source;
    const int cursorFirst = source->cursorStart & kRowScanMask;
    const int cursorLast = source->cursorEnd & kRowScanMask;
    // A start line below the end line hides the cursor on the VGA (the EGA wrapped it).
    const bool cursorShown =
        (source->cursorStart & kCursorOff) == 0 && cursorFirst <= cursorLast && cursorPhaseShown;
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * kTextWidth;
    const std::uint8_t* cells = SourceRow(*source, row, platform::kTextRowBytes);
    const bool cursorRow =
        cursorShown && row == source->cursorRow && line >= cursorFirst && line <= cursorLast;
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
      if (cursorRow && column == source->cursorColumn) {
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
  if (frame.bands.empty()) return;
  // A band's rows over the frame's own: the native picture has a row for
  // every two scan lines, which the display fetches as it begins the first.
  int begin = 0;
  for (const LineSource& source : LineSources(frame)) {
    if (source.dac == &frame.dac) break;
    for (int row = begin / platform::kGraphicsLinesPerRow;
         row * platform::kGraphicsLinesPerRow < source.endLine; ++row) {
      std::memcpy(out.data() + static_cast<std::size_t>(row) * platform::kGraphicsWidth,
                  SourceRow(source, row, platform::kGraphicsWidth), platform::kGraphicsWidth);
    }
    begin = source.endLine;
  }
}

namespace {

constexpr std::uint32_t PackedColour(const platform::DacTable& dac, std::size_t entry) {
  return static_cast<std::uint32_t>(dac[entry * 3] & 0x3F) << 12 |
         static_cast<std::uint32_t>(dac[entry * 3 + 1] & 0x3F) << 6 | (dac[entry * 3 + 2] & 0x3F);
}

// The entries that pixels show. Four tables side by side, so that a run of
// one index does not wait on its own stores.
std::array<bool, 256> EntriesShown(std::span<const std::uint8_t> pixels) {
  std::array<std::array<bool, 256>, 4> tables{};
  std::size_t i = 0;
  for (; i + 4 <= pixels.size(); i += 4) {
    for (std::size_t t = 0; t < 4; ++t) tables[t][pixels[i + t]] = true;
  }
  for (; i < pixels.size(); ++i) tables[0][pixels[i]] = true;
  std::array<bool, 256> shown{};
  for (std::size_t e = 0; e < 256; ++e) {
    shown[e] = tables[0][e] || tables[1][e] || tables[2][e] || tables[3][e];
  }
  return shown;
}

// The pictures' rows that each source's lines cover, as [begin, end).
struct PictureRows {
  int begin = 0;
  int end = 0;
};

// A frame whose DAC changed during its scan-out shows colours of more than
// one table, where the hosts take a picture through one palette. The lines
// below the last change keep the frame's DAC; in the lines above it, an
// index whose colour differs there is given an entry the picture leaves
// unused, set to that colour (or one already holding it). Exact while the
// picture needs no more than 256 colours, which a text screen's 16 entries
// always leave room for; past that, the nearest colour of the palette.
platform::DacTable OnePalette(const platform::VideoFrame& frame, std::span<std::uint8_t> out) {
  platform::DacTable merged = frame.dac;
  const std::vector<LineSource> sources = LineSources(frame);
  const auto width = static_cast<std::size_t>(NativeSize(frame.mode).width);
  const int linesPerRow =
      frame.mode == platform::VideoMode::kGraphics320x200 ? platform::kGraphicsLinesPerRow : 1;
  std::vector<PictureRows> rows;
  int begin = 0;
  for (const LineSource& source : sources) {
    const int end = (source.endLine + linesPerRow - 1) / linesPerRow;
    rows.push_back({begin, end});
    begin = end;
  }
  auto pixelsOf = [&](std::size_t s) {
    return out.subspan(static_cast<std::size_t>(rows[s].begin) * width,
                       static_cast<std::size_t>(rows[s].end - rows[s].begin) * width);
  };
  const std::size_t last = sources.size() - 1;
  // Which entries each run of lines shows, and which of them a band shows in
  // another colour than the frame's DAC.
  std::vector<std::array<bool, 256>> shown(sources.size());
  for (std::size_t s = 0; s < sources.size(); ++s) shown[s] = EntriesShown(pixelsOf(s));
  std::array<bool, 256> kept = shown[last];
  std::vector<std::array<bool, 256>> recoloured(last);
  for (std::size_t s = 0; s < last; ++s) {
    for (std::size_t e = 0; e < 256; ++e) {
      if (!shown[s][e]) continue;
      recoloured[s][e] = PackedColour(*sources[s].dac, e) != PackedColour(frame.dac, e);
      if (!recoloured[s][e]) kept[e] = true;
    }
  }
  std::size_t nextFree = 0;
  auto entryFor = [&](std::uint32_t colour) {
    for (std::size_t e = 0; e < 256; ++e) {
      if (kept[e] && PackedColour(merged, e) == colour) return e;
    }
    while (nextFree < 256 && kept[nextFree]) ++nextFree;
    if (nextFree < 256) {
      merged[nextFree * 3] = static_cast<std::uint8_t>(colour >> 12);
      merged[nextFree * 3 + 1] = static_cast<std::uint8_t>(colour >> 6 & 0x3F);
      merged[nextFree * 3 + 2] = static_cast<std::uint8_t>(colour & 0x3F);
      kept[nextFree] = true;
      return nextFree;
    }
    std::size_t nearest = 0;
    int nearestDistance = 1 << 30;
    for (std::size_t e = 0; e < 256; ++e) {
      const std::uint32_t c = PackedColour(merged, e);
      int distance = 0;
      for (int shift : {12, 6, 0}) {
        const int d =
            static_cast<int>(c >> shift & 0x3F) - static_cast<int>(colour >> shift & 0x3F);
        distance += d * d;
      }
      if (distance < nearestDistance) {
        nearestDistance = distance;
        nearest = e;
      }
    }
    return nearest;
  };
  for (std::size_t s = 0; s < last; ++s) {
    std::array<std::uint8_t, 256> remap{};
    bool any = false;
    for (std::size_t e = 0; e < 256; ++e) {
      remap[e] = static_cast<std::uint8_t>(
          recoloured[s][e] ? entryFor(PackedColour(*sources[s].dac, e)) : e);
      any = any || remap[e] != e;
    }
    if (!any) continue;
    for (std::uint8_t& index : pixelsOf(s)) index = remap[index];
  }
  return merged;
}

}  // namespace

PaletteRgb8 RenderFrame(const platform::VideoFrame& frame, std::span<std::uint8_t> out) {
  if (frame.mode == platform::VideoMode::kGraphics320x200) {
    RenderGraphicsFrame(frame, out);
  } else {
    RenderTextFrame(frame, out);
  }
  const bool oneDac = std::all_of(frame.bands.begin(), frame.bands.end(),
                                  [&](const platform::ScanBand& b) { return b.dac == frame.dac; });
  return DacToRgb8(oneDac ? frame.dac : OnePalette(frame, out));
}

bool RendersAlike(const platform::VideoFrame& a, const platform::VideoFrame& b) {
  if (a.mode != b.mode || a.dac != b.dac || a.bands != b.bands) return false;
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
