// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The picture and the music module, carried inside the program as constant
// data. Both are read-only; the intro copies the pixels into writable storage
// before it changes them.
namespace assets {

// The picture, in the ColoRIX "RIX3" layout: header, 6-bit palette, pixels.
inline constexpr std::size_t kPictureSize = 64778;
inline constexpr std::size_t kPicturePaletteOffset = 10;
inline constexpr std::size_t kPicturePaletteSize = 768;
inline constexpr std::size_t kPicturePixelsOffset = 778;
inline constexpr std::size_t kPicturePixelCount = 64000;

// The music, an HSC module: instruments, order list, 12 patterns, 2 zero bytes.
inline constexpr std::size_t kMusicSize = 15413;

std::span<const std::uint8_t, kPictureSize> PictureBlock();
std::span<const std::uint8_t, kMusicSize> MusicBlock();

}  // namespace assets
