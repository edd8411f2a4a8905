// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "tools/icon/rix_file.h"

namespace tools::icon {

// The picture's artwork (every pixel that is not the background colour of
// its top-left corner) in a square of `size` × `size` pixels: centred, the
// background around it, shrunk by averaging the pixels each icon pixel
// covers. The averages go back to the nearest entry of the picture's own
// palette, so the icon shows the intro's colours and nothing else.
// Returns the icon's palette indices, top row first.
std::vector<std::uint8_t> MakeSquareIcon(const RixPicture& picture, int size);

}  // namespace tools::icon
