// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace hosts::render {

inline constexpr int kFontGlyphs = 256;
inline constexpr int kFontRows = 16;

// 256 glyphs of 16 rows in code page 437 order, one byte per row, bit 7 the
// leftmost dot.
using FontBitmap = std::array<std::uint8_t, kFontGlyphs * kFontRows>;

// The VGA's 8x16 font, generated at build time from the system's console font.
extern const FontBitmap kFont8x16;

}  // namespace hosts::render
