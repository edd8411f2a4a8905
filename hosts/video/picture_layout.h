// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "hosts/render/render.h"

namespace hosts::video {

// The lossless video keeps every pixel and both modes fill the same frame, as
// they fill the same 4:3 screen on the monitor: 2880 is the narrowest width
// that holds 720 and 320 whole, so the text screen's pixels become blocks of
// 4 x 1 and the picture's of 9 x 2. Pixels 5 wide by 27 high make the frame
// 4:3 on the display.
inline constexpr render::FrameSize kLosslessFrame{2880, 400};
inline constexpr int kLosslessAspectNumerator = 5;
inline constexpr int kLosslessAspectDenominator = 27;

// How many frame pixels across and down one pixel of `mode` becomes.
struct Blocks {
  int across = 1;
  int down = 1;
};
Blocks LosslessBlocks(platform::VideoMode mode);

// Draws `indices` (the mode's native size) into an indexed frame of
// kLosslessFrame, `stride` bytes a row, each index a block as LosslessBlocks
// says.
void DrawLossless(std::span<const std::uint8_t> indices, platform::VideoMode mode,
                  std::uint8_t* out, std::ptrdiff_t stride);

// The video for sharing is 1440 x 1080 with square pixels, both modes filling
// it (SharpScaler), its colour at half that size each way (4:2:0).
inline constexpr render::FrameSize kSharingFrame{1440, 1080};
inline constexpr render::FrameSize kSharingChroma{720, 540};

}  // namespace hosts::video
