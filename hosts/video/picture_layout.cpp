// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/picture_layout.h"

#include <algorithm>
#include <cstring>

namespace hosts::video {

// Enlarges a mode's indexed picture to the fixed lossless frame by repeating pixels in whole
// blocks. DrawLossless takes its block size from LosslessBlocks, whose integer division is exact
// only while the native size divides the frame's.
Blocks LosslessBlocks(platform::VideoMode mode) {
  const render::FrameSize native = render::NativeSize(mode);
  return {kLosslessFrame.width / native.width, kLosslessFrame.height / native.height};
}

void DrawLossless(std::span<const std::uint8_t> indices, platform::VideoMode mode,
                  std::uint8_t* out, std::ptrdiff_t stride) {
  const render::FrameSize native = render::NativeSize(mode);
  const Blocks blocks = LosslessBlocks(mode);
  const auto rowBytes = static_cast<std::size_t>(kLosslessFrame.width);
  for (int y = 0; y < kLosslessFrame.height; ++y) {
    std::uint8_t* row = out + y * stride;
    // The rows of one block are the same: the first is drawn, the others copied.
    if (y % blocks.down != 0) {
      // Row 0 is always drawn, so a row above exists to copy. With blocks 2 down, row 4 is drawn
      // from source row 2 and row 5 copies row 4.
      std::memcpy(row, row - stride, rowBytes);
      continue;
    }
    const std::uint8_t* source =
        indices.data() + static_cast<std::ptrdiff_t>(y / blocks.down) * native.width;
    std::uint8_t* at = row;
    for (int x = 0; x < native.width; ++x) at = std::fill_n(at, blocks.across, source[x]);
  }
}

}  // namespace hosts::video
