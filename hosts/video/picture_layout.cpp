// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/picture_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace hosts::video {

Placement LosslessPlacement(platform::VideoMode mode) {
  if (mode == platform::VideoMode::kGraphics320x200) {
    return {2, 2, (kLosslessFrame.width - 2 * platform::kGraphicsWidth) / 2, 0};
  }
  return {1, 1, 0, 0};
}

void DrawScaled(std::span<const std::uint8_t> indices, render::FrameSize size,
                const render::PaletteRgb8& palette, const Placement& placement,
                render::FrameSize frame, std::uint8_t* out, std::ptrdiff_t stride) {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = static_cast<std::uint32_t>(palette[i * 3]) << 16 |
                 static_cast<std::uint32_t>(palette[i * 3 + 1]) << 8 | palette[i * 3 + 2];
  }
  const auto rowBytes = static_cast<std::size_t>(frame.width) * sizeof(std::uint32_t);
  const int pictureHeight = size.height * placement.scaleY;
  for (int y = 0; y < frame.height; ++y) {
    std::uint8_t* row = out + y * stride;
    const int sourceRow = y - placement.top;
    if (sourceRow < 0 || sourceRow >= pictureHeight) {
      std::memset(row, 0, rowBytes);
      continue;
    }
    // The rows of one block are the same: the first is drawn, the others copied.
    if (sourceRow % placement.scaleY != 0) {
      std::memcpy(row, row - stride, rowBytes);
      continue;
    }
    auto* pixels = reinterpret_cast<std::uint32_t*>(row);
    std::fill(pixels, pixels + placement.left, 0u);
    const std::uint8_t* source =
        indices.data() + static_cast<std::ptrdiff_t>(sourceRow / placement.scaleY) * size.width;
    std::uint32_t* at = pixels + placement.left;
    for (int x = 0; x < size.width; ++x) {
      at = std::fill_n(at, placement.scaleX, colours[source[x]]);
    }
    std::fill(at, pixels + frame.width, 0u);
  }
}

}  // namespace hosts::video
