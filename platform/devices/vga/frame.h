// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/devices/vga/dac.h"
#include "platform/time/time.h"

namespace platform {

inline constexpr int kGraphicsWidth = 320;
inline constexpr int kGraphicsHeight = 200;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kCharacterHeight = 16;
// A Preset Row Scan shift brings up to one more character row into view.
inline constexpr int kTextRowsScanned = kTextRows + 1;

// Both modes scan out 400 lines: 25 character rows of 16, or the 200 rows of
// mode 13h, each shown twice.
inline constexpr int kScanLines = 400;
inline constexpr int kGraphicsLinesPerRow = 2;
inline constexpr int kTextRowBytes = kTextColumns * 2;

// The character row and the line of its glyph that a text frame shows on scan
// line `line`. Preset Row Scan starts the row scan counter at n in the first
// character row; the counter moves to the next row only on reaching the
// Maximum Scan Line (15), so a value above 15 counts on to 31, wraps to 0 and
// shows glyph lines the font leaves blank before the first row's own 16.
struct TextScanLine {
  int row = 0;
  int glyphLine = 0;  // 0 to 31
};
constexpr TextScanLine TextScanLineAt(std::uint8_t presetRowScan, int line) {
  const int start = presetRowScan & 0x1F;
  const int firstRowLines = (start < kCharacterHeight ? kCharacterHeight : 48) - start;
  if (line < firstRowLines) return {0, (start + line) & 0x1F};
  return {1 + (line - firstRowLines) / kCharacterHeight, (line - firstRowLines) % kCharacterHeight};
}

// Scan lines of a frame that were drawn before something they show changed
// during the scan-out: the DAC, the cursor and the memory rows as they were
// when the beam drew them.
struct ScanBand {
  // The band ends before this scan line; it begins where the band before it
  // ends, the first at line 0.
  int endLine = 0;
  DacTable dac{};
  // The rows of memory the band's lines show, from row `firstRow` of the
  // frame: rows of 320 pixels in mode 13h, of 80 cells in text mode.
  int firstRow = 0;
  std::vector<std::uint8_t> rows;
  std::uint8_t cursorStart = 0;
  std::uint8_t cursorEnd = 0;
  int cursorColumn = 0;
  int cursorRow = 0;
  friend bool operator==(const ScanBand&, const ScanBand&) = default;
};

// What the display scanned out for one frame. Each scan line shows video
// memory, the DAC and the cursor as they stood when the beam drew it, and the
// CRT controller's row scan as it was latched at the start of the frame. The
// fields hold the state of the frame's last lines, as it stood at the end of
// the scan-out; when something changed while the frame was on its way, the
// lines above the change are in `bands`, top first.
struct VideoFrame {
  Nanos time = 0;  // the end of the scan-out, when the frame is handed over
  // Frames since the machine was switched on; the blink rates count these.
  std::uint64_t number = 0;
  VideoMode mode = VideoMode::kText80x25;
  DacTable dac{};
  // Mode 13h: 320 x 200 palette indices, from the start address on.
  std::vector<std::uint8_t> pixels;
  // Text mode: character and attribute bytes of 26 rows of 80 cells, from the
  // start address on; row 25 shows only when the screen is shifted up.
  std::vector<std::uint8_t> cells;
  std::uint8_t presetRowScan = 0;
  std::uint8_t cursorStart = 0;  // bit 5 hides the cursor
  std::uint8_t cursorEnd = 0;
  int cursorColumn = 0;  // 0-based, on the screen
  int cursorRow = 0;
  // Empty when nothing the display reads changed during the scan-out.
  std::vector<ScanBand> bands;
};

// The display pushes every frame it scans out to the host through this; the
// machine never calls the host for anything else. A sink that keeps the frame
// may swap its buffers for ones of its own instead of copying them: the
// display fills in every field of the next frame anew.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void OnFrame(VideoFrame& frame) = 0;
};

}  // namespace platform
