// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/sharp_scaler.h"

#include <algorithm>
#include <cmath>

namespace hosts::video {

// Resizes palette-index pictures in two passes and builds the colour tables that feed them. The
// constructor uses Taps to fix, for each destination column and row, two source positions and a
// blend weight. Scale looks indices up in its table and blends them across into across_, then
// ScaleRows blends those rows down into the output. Each call overwrites the rows of across_ it
// needs, so one scaler can serve several tables in turn, but not two calls at once.
std::vector<SharpScaler::Tap> SharpScaler::Taps(int source, int destination) {
  // Rounded up, so the enlarged size is at least the destination's: 400 to 1080 gives repeat 3 and
  // 1200 enlarged.
  const int repeat = (destination + source - 1) / source;
  const int enlarged = source * repeat;
  std::vector<Tap> taps(static_cast<std::size_t>(destination));
  for (int i = 0; i < destination; ++i) {
    // The centre of destination pixel i on the enlarged picture.
    const double centre = (i + 0.5) * enlarged / destination - 0.5;
    const int below = std::clamp(static_cast<int>(std::floor(centre)), 0, enlarged - 1);
    const int above = std::min(below + 1, enlarged - 1);
    Tap& tap = taps[static_cast<std::size_t>(i)];
    tap.first = below / repeat;
    tap.second = above / repeat;
    const double fraction = std::clamp(centre - below, 0.0, 1.0);
    // From 400 to 1080, i = 2 has its centre at 2.278: enlarged pixels 2 and 3 belong to source
    // pixels 0 and 1, so the weight is 71. Inside one source pixel it is 0, which lets both passes
    // skip the blend.
    tap.weight = tap.first == tap.second ? 0u : static_cast<unsigned>(std::lround(fraction * 256));
  }
  return taps;
}

SharpScaler::SharpScaler(render::FrameSize source, render::FrameSize destination, int step)
    : source_(source),
      destination_(destination),
      step_(step),
      columns_(Taps(source.width, destination.width)),
      rows_(Taps(source.height, destination.height)),
      across_(static_cast<std::size_t>(source.height) *
              static_cast<std::size_t>(destination.width)) {}

void SharpScaler::Scale(std::span<const std::uint8_t> indices, const Table& table,
                        std::uint8_t* out, std::ptrdiff_t stride, int firstRow, int endRow) {
  if (endRow == 0) endRow = destination_.height;
  const auto width = static_cast<std::size_t>(destination_.width);
  const int firstSourceRow = rows_[static_cast<std::size_t>(firstRow)].first;
  // Taps never step back as y grows, so the band's end rows bound the source rows it needs.
  const int lastSourceRow = rows_[static_cast<std::size_t>(endRow - 1)].second;
  for (int y = firstSourceRow; y <= lastSourceRow; ++y) {
    const std::uint8_t* row = indices.data() + static_cast<std::ptrdiff_t>(y) * source_.width;
    std::uint16_t* across = across_.data() + static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) {
      const Tap& tap = columns_[x];
      const unsigned first = table[row[tap.first]];
      // Both branches keep the value times 256, at most 65280, so it fits 16 bits and rounding
      // waits for the pass down.
      across[x] = static_cast<std::uint16_t>(
          tap.weight == 0 ? first << 8
                          : first * (256 - tap.weight) + table[row[tap.second]] * tap.weight);
    }
  }
  if (step_ == 1) {
    ScaleRows<1>(out, stride, firstRow, endRow);
  } else {
    ScaleRows<2>(out, stride, firstRow, endRow);
  }
}

// The rows down, from the rows across; the step is a constant, so the loops
// vectorise.
template <int kStep>
void SharpScaler::ScaleRows(std::uint8_t* out, std::ptrdiff_t stride, int firstRow,
                            int endRow) const {
  const auto width = static_cast<std::size_t>(destination_.width);
  for (int y = firstRow; y < endRow; ++y) {
    const Tap& tap = rows_[static_cast<std::size_t>(y)];
    const std::uint16_t* first = across_.data() + static_cast<std::size_t>(tap.first) * width;
    const std::uint16_t* second = across_.data() + static_cast<std::size_t>(tap.second) * width;
    std::uint8_t* to = out + y * stride;
    // Most rows lie inside one source row: a plain copy.
    if (tap.weight == 0) {
      for (std::size_t x = 0; x < width; ++x) {
        to[x * kStep] = static_cast<std::uint8_t>((first[x] + 128u) >> 8);
      }
      continue;
    }
    for (std::size_t x = 0; x < width; ++x) {
      // The value is now scaled by 65536; adding half of that rounds to nearest, and the sum still
      // fits 32 bits.
      to[x * kStep] = static_cast<std::uint8_t>(
          (first[x] * (256 - tap.weight) + second[x] * tap.weight + 32768u) >> 16);
    }
  }
}

YuvTables Bt709Tables(const render::PaletteRgb8& palette) {
  YuvTables tables;
  const auto byte = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
  };
  for (std::size_t i = 0; i < 256; ++i) {
    const double r = palette[i * 3] / 255.0;
    const double g = palette[i * 3 + 1] / 255.0;
    const double b = palette[i * 3 + 2] / 255.0;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    tables.y[i] = byte(16 + 219 * luma);
    // The divisor is 2 * (1 - 0.0722), which keeps the quotient within -0.5 to 0.5: pure blue
    // gives 240, any grey 128.
    tables.u[i] = byte(128 + 224 * (b - luma) / 1.8556);
    tables.v[i] = byte(128 + 224 * (r - luma) / 1.5748);
  }
  return tables;
}

}  // namespace hosts::video
