// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "hosts/render/render.h"

namespace hosts::video {

// Scales a picture of palette indices to another size the sharp way: as if
// each pixel were first repeated a whole number of times to just past the
// destination's size, and that then smoothed down to it. An edge between two
// pixels blends over at most one destination pixel; a whole-number ratio is
// plain repetition. The indices go through a table to one byte per pixel (a
// plane of Y, U or V). The destination's pixels lie `step` bytes apart: 2
// writes U or V into the interleaved colour plane of NV12.
class SharpScaler {
 public:
  SharpScaler(render::FrameSize source, render::FrameSize destination, int step = 1);

  using Table = std::array<std::uint8_t, 256>;
  // Destination rows [firstRow, endRow) (all when endRow is 0); `out` is the
  // destination's top row. Scalers of their own may do bands side by side.
  void Scale(std::span<const std::uint8_t> indices, const Table& table, std::uint8_t* out,
             std::ptrdiff_t stride, int firstRow = 0, int endRow = 0);

  // A destination pixel's two source pixels along one axis and the weight of
  // the second, in 256ths.
  struct Tap {
    int first = 0;
    int second = 0;
    unsigned weight = 0;
  };
  static std::vector<Tap> Taps(int source, int destination);

 private:
  template <int kStep>
  void ScaleRows(std::uint8_t* out, std::ptrdiff_t stride, int firstRow, int endRow) const;

  render::FrameSize source_;
  render::FrameSize destination_;
  int step_;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  // Every source row scaled across, in 256ths.
  std::vector<std::uint16_t> across_;
};

// BT.709 with the studio range, as high-definition video is coded: the
// palette's colours as Y, U and V.
struct YuvTables {
  SharpScaler::Table y{};
  SharpScaler::Table u{};
  SharpScaler::Table v{};
};
YuvTables Bt709Tables(const render::PaletteRgb8& palette);

}  // namespace hosts::video
