// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/picture/artwork.h"
#include "tools/picture/palette_design.h"

namespace tools::picture {

// The picture as the intro stores it: palette indices for every pixel and
// the palette they index.
struct IndexedPicture {
  ArtPalette palette;
  std::vector<std::uint8_t> pixels;  // kPictureWidth × kPictureHeight, top row first
};

// Maps the rendered colours onto the designed palette, then checks the rules
// the intro's effect depends on (drawing area, allowed entries, black row 0)
// and throws std::logic_error naming the first one broken.
IndexedPicture QuantisePicture(const std::vector<Rgb>& colours);

// The ColoRIX "RIX3" file: 10-byte header, 768-byte 6-bit palette, pixels.
std::vector<std::uint8_t> EncodeRix(const IndexedPicture& picture);

// Scales the picture up by `scale` in both directions for a PNG preview and
// widens the 6-bit palette to 8 bits.
void WritePreviewPng(const IndexedPicture& picture, int scale, const std::filesystem::path& path);

}  // namespace tools::picture
