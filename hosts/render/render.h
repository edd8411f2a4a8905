// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "hosts/render/font.h"
#include "platform/devices/vga/frame.h"

namespace hosts::render {

// Text mode scans out 9 dots per character: 80 x 9 = 720 by 25 x 16 = 400.
inline constexpr int kCellWidth = 9;
inline constexpr int kTextWidth = platform::kTextColumns * kCellWidth;
inline constexpr int kTextHeight = platform::kTextRows * platform::kCharacterHeight;

// The VGA's blink rates, in frames: a blinking character is shown for 16
// frames and hidden for 16; the cursor is shown for 8 and hidden for 8.
inline constexpr std::uint64_t kCharacterBlinkFrames = 16;
inline constexpr std::uint64_t kCursorBlinkFrames = 8;

struct FrameSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The picture a mode scans out: 320 x 200 in mode 13h, 720 x 400 in text mode.
FrameSize NativeSize(platform::VideoMode mode);

// The DAC's 6-bit components as 8-bit ones (v x 255 / 63), entry by entry.
using PaletteRgb8 = std::array<std::uint8_t, 256 * 3>;
PaletteRgb8 DacToRgb8(const platform::DacTable& dac);

// Draws the frame's text screen as 720 x 400 DAC indices, top row first, each
// scan line from what it showed (the frame's bands, then the frame).
// Throws std::invalid_argument when `out` or the frame's cells have the wrong size.
void RenderTextFrame(const platform::VideoFrame& frame, std::span<std::uint8_t> out,
                     const FontBitmap& font = kFont8x16);

// The mode 13h picture: 320 x 200 DAC indices, the frame's pixels under the
// rows of its bands. Throws std::invalid_argument when `out` or the frame's
// pixels have the wrong size.
void RenderGraphicsFrame(const platform::VideoFrame& frame, std::span<std::uint8_t> out);

// Either of the above, by the frame's mode, into `out` (NativeSize(frame.mode));
// returns the palette the picture goes through. That is the frame's DAC,
// unless the DAC changed during the scan-out: then the lines above the change
// are given entries of their own (exact while the picture shows at most 256
// colours), so that every host shows the split through one palette.
PaletteRgb8 RenderFrame(const platform::VideoFrame& frame, std::span<std::uint8_t> out);

// True when the two frames draw the same picture, so that a host need not draw
// the second again: same mode, colours, memory and bands, and in text mode
// the same row scan, cursor and blink phases.
bool RendersAlike(const platform::VideoFrame& a, const platform::VideoFrame& b);

}  // namespace hosts::render
