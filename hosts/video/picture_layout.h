// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "hosts/render/render.h"

namespace hosts::video {

// Where a mode's picture goes in a video's frames: each pixel becomes a block
// of scaleX by scaleY, the whole placed at (left, top).
struct Placement {
  int scaleX = 1;
  int scaleY = 1;
  int left = 0;
  int top = 0;
};

// The lossless video keeps every pixel: 720 x 400 holds the text screen as it
// is and the 320 x 200 picture doubled, centred with black beside it. Pixels
// 20 wide by 27 high make the frame fill a 4:3 display.
inline constexpr render::FrameSize kLosslessFrame{720, 400};
inline constexpr int kLosslessAspectNumerator = 20;
inline constexpr int kLosslessAspectDenominator = 27;
Placement LosslessPlacement(platform::VideoMode mode);

// The video for sharing is 1440 x 1080 with square pixels, both modes filling
// it (SharpScaler), its colour at half that size each way (4:2:0).
inline constexpr render::FrameSize kSharingFrame{1440, 1080};
inline constexpr render::FrameSize kSharingChroma{720, 540};

// Draws `indices` (the mode's native size) through `palette` into a frame of
// 32-bit pixels 0x00RRGGBB, `stride` bytes a row, as `placement` says; the
// rest of the frame is black.
void DrawScaled(std::span<const std::uint8_t> indices, render::FrameSize size,
                const render::PaletteRgb8& palette, const Placement& placement,
                render::FrameSize frame, std::uint8_t* out, std::ptrdiff_t stride);

}  // namespace hosts::video
