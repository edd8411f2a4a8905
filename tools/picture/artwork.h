// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <vector>

#include "tools/picture/palette_design.h"

namespace tools::picture {

inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 200;

// The emblem in full colour: a chrome "AURORA" across a gold ring with a dial
// of ticks, two gems, an aurora curtain and stars inside, and a line of small
// print below the word. Each pixel is the average of a grid of samples, so
// edges come out anti-aliased. Row-major, kPictureWidth × kPictureHeight.
std::vector<Rgb> RenderArtwork();

}  // namespace tools::picture
