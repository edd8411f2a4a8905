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

// What the display scanned out for one frame: video memory and the DAC as
// they stood when the last displayed line went out (a frame composed part-way
// through the scan is the one seen), and the CRT controller's row scan as it
// was latched at the start of the frame.
struct VideoFrame {
  Nanos time = 0;  // the end of the scan-out, when the frame is handed over
  // Frames since the machine was switched on; the blink rates count these.
  std::uint64_t number = 0;
  VideoMode mode = VideoMode::kText80x25;
  DacTable dac{};
  // Mode 13h: 320 x 200 palette indices.
  std::vector<std::uint8_t> pixels;
  // Text mode: character and attribute bytes of 26 rows of 80 cells, from the
  // start of text memory; row 25 shows only when the screen is shifted up.
  std::vector<std::uint8_t> cells;
  std::uint8_t presetRowScan = 0;
  std::uint8_t cursorStart = 0;  // bit 5 hides the cursor
  std::uint8_t cursorEnd = 0;
  int cursorColumn = 0;  // 0-based
  int cursorRow = 0;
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
