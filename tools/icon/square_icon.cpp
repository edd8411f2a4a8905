// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/icon/square_icon.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace tools::icon {
namespace {

// Scales the artwork of a palette picture into a square icon of palette indices. MakeSquareIcon
// takes the top-left pixel as background, has ArtworkBounds find the box around everything else,
// and extends that box to a centred square. Each icon pixel averages the 8-bit colours of the
// square's pixels under it, and NearestEntry turns the average back into an index.
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;   // one past the last column
  int bottom = 0;  // one past the last row
};

Box ArtworkBounds(const RixPicture& picture, std::uint8_t background) {
  // Starts inside out, so the first artwork pixel sets all four edges and later ones only widen
  // the box.
  Box box{picture.width, picture.height, 0, 0};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.pixels[static_cast<std::size_t>(y * picture.width + x)] != background) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
  }
  // An artwork pixel makes right at least 1, so 0 means none was found.
  if (box.right == 0) return Box{0, 0, picture.width, picture.height};  // all background
  return box;
}

std::uint8_t NearestEntry(const std::vector<std::uint8_t>& palette8,
                          const std::array<int, 3>& colour) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int entry = 0; entry < 256; ++entry) {
    int distance = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = palette8[static_cast<std::size_t>(entry * 3 + c)] - colour[c];
      distance += d * d;
    }
    // The strict comparison keeps the lowest index when two entries are equally near.
    if (distance < bestDistance) {
      best = entry;
      bestDistance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

std::vector<std::uint8_t> MakeSquareIcon(const RixPicture& picture, int size) {
  if (size < 1) throw std::invalid_argument("an icon needs a size of at least 1");
  // Needs at least one pixel; ParseRix refuses pictures without any.
  const std::uint8_t background = picture.pixels.front();
  const Box art = ArtworkBounds(picture, background);
  const int side = std::max(art.right - art.left, art.bottom - art.top);
  // Either start may be negative: artwork 100 wide and 60 high from row 10 has side 100 and top 10
  // - 20 = -10. indexAt gives the background for such places.
  const int left = art.left - (side - (art.right - art.left)) / 2;
  const int top = art.top - (side - (art.bottom - art.top)) / 2;
  const std::vector<std::uint8_t> palette8 = PaletteRgb8(picture);

  auto indexAt = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return background;
    return picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
  };
  // The picture's pixels that icon pixel `i` covers along one axis: at least
  // one, so that an icon larger than the artwork repeats pixels.
  auto span = [&](int i) {
    // With side 100 and size 32, pixel 0 covers 0..2 and pixel 1 covers 3..5. With side 10, pixels
    // 0 to 3 all show column 0.
    const int begin = i * side / size;
    return std::pair{begin, std::max((i + 1) * side / size, begin + 1)};
  };

  std::vector<std::uint8_t> icon;
  icon.reserve(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int iy = 0; iy < size; ++iy) {
    const auto [y0, y1] = span(iy);
    for (int ix = 0; ix < size; ++ix) {
      const auto [x0, x1] = span(ix);
      std::array<int, 3> sum{};
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const std::size_t entry = indexAt(left + x, top + y);
          for (std::size_t c = 0; c < 3; ++c) sum[c] += palette8[entry * 3 + c];
        }
      }
      const int count = (y1 - y0) * (x1 - x0);
      // Adding half the count rounds to nearest: a sum of 11 over 4 pixels gives 13 / 4 = 3.
      for (int& component : sum) component = (component + count / 2) / count;
      icon.push_back(NearestEntry(palette8, sum));
    }
  }
  return icon;
}

}  // namespace tools::icon
