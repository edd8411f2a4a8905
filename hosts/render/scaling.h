// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace hosts::render {

// How the picture is scaled to the window (--scaling).
enum class Scaling {
  // Each source pixel repeated by the whole multiple at or above the window's
  // size, then filtered down to it: every pixel the same size but for one
  // blended edge, the picture filling its 4:3.
  kSharp,
  // The largest whole multiples that fit, between black bars: exact pixels,
  // the shape as close to 4:3 as whole multiples allow.
  kInteger,
  // Nearest neighbour to the 4:3 picture: rows and columns of uneven sizes.
  kNearest,
};

}  // namespace hosts::render
