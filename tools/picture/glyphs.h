// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "tools/picture/geometry.h"

namespace tools::picture {

// The logo's letter shapes: a rounded, square-shouldered display face drawn
// as signed distance fields (negative inside). Each glyph is centred on the
// origin in a box of kGlyphHalfWidth × kGlyphHalfHeight, upright; callers
// slant it.
inline constexpr double kGlyphHalfWidth = 17.0;
inline constexpr double kGlyphHalfHeight = 23.0;

// Letters the logo spells; any other letter throws std::invalid_argument.
double GlyphDistance(char letter, Vec2 p);

}  // namespace tools::picture
