// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The raw asset arrays, defined in sources generated at build time from the
// committed asset files. Only embedded_assets.cpp reads them directly.

#include <cstdint>

#include "assets/embedded_assets.h"

namespace assets::detail {

extern const std::uint8_t kPictureBytes[kPictureSize];
extern const std::uint8_t kMusicBytes[kMusicSize];

}  // namespace assets::detail
