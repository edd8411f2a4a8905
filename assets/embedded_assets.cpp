// SPDX-License-Identifier: GPL-2.0-or-later
#include "assets/embedded_assets.h"

#include "assets/embedded_data.h"

namespace assets {

// Gives fixed-size views of the constant arrays without copying them; the build fails unless the
// picture's parts adjoin and end with it: 10 + 768 = 778, 778 + 64000 = 64778.
static_assert(kPicturePaletteOffset + kPicturePaletteSize == kPicturePixelsOffset);
static_assert(kPicturePixelsOffset + kPicturePixelCount == kPictureSize);

std::span<const std::uint8_t, kPictureSize> PictureBlock() {
  return std::span<const std::uint8_t, kPictureSize>(detail::kPictureBytes);
}

std::span<const std::uint8_t, kMusicSize> MusicBlock() {
  return std::span<const std::uint8_t, kMusicSize>(detail::kMusicBytes);
}

}  // namespace assets
