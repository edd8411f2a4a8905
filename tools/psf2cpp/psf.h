// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tools::psf2cpp {

inline constexpr int kGlyphCount = 256;
inline constexpr int kGlyphHeight = 16;

// 256 glyphs of 16 rows, one byte per row, bit 7 the leftmost dot.
using FontBitmap = std::array<std::uint8_t, kGlyphCount * kGlyphHeight>;

// The whole file, decompressed when it is gzip'ed (a plain file passes as is).
// Throws std::runtime_error naming the path when it cannot be read.
std::vector<std::uint8_t> ReadMaybeGzipped(const std::filesystem::path& path);

// The first 256 glyphs of a PSF1 console font with 16-row glyphs. A 512-glyph
// font and a Unicode table after the glyphs are allowed and ignored. Throws
// std::runtime_error saying what is wrong with the data.
FontBitmap ParsePsf1(std::span<const std::uint8_t> data);

// C++ source that defines `hosts::render::kFont8x16` with the glyphs.
std::string GenerateFontSource(const FontBitmap& font, const std::string& sourceName);

}  // namespace tools::psf2cpp
