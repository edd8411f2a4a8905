// SPDX-License-Identifier: GPL-2.0-or-later
// window_pixels: checks on screenshots of the window in mode 13h that every
// pixel of the 320x200 picture has the size the scaling gives it.
//
//   window_pixels sharp|integer WINDOW.tsv SNAPSHOT.xwd...
//
// integer: the picture is whole multiples kx by ky between black bars, and
// every block of kx by ky pixels is one colour.
// sharp: the picture fills its 4:3; along each axis the lines (rows, then
// columns) that show one source line alone are alike, and a line that blends
// two is a blend of the nearest lines of each (every channel between theirs,
// and apart from both where they lie far enough apart).
// The picture must show at least a few dozen different rows, so that a black
// or flat screen proves nothing. Every snapshot must pass: each is taken
// while the run is held and the X server draws nothing, so none is torn.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/render/scale.h"
#include "tests/hosts/window/screen_images.h"

namespace {

using hosts::render::AxisSample;
using hosts::render::Rect;
using window_test::Image;
using window_test::Rgb;

constexpr hosts::render::FrameSize kMode13h{320, 200};
constexpr int kFewestDifferentRows = 40;

// A line of the picture along one axis: row `index` when `rows`, else column.
std::vector<Rgb> Line(const Image& screen, const Rect& picture, bool rows, int index) {
  std::vector<Rgb> line;
  const int length = rows ? picture.width : picture.height;
  for (int i = 0; i < length; ++i) {
    line.push_back(rows ? screen.At(picture.x + i, picture.y + index)
                        : screen.At(picture.x + index, picture.y + i));
  }
  return line;
}

// Whether `shown` is the blend of `a` and `b` by `weight` / kFullWeight of
// `b`: every channel between theirs, and apart from both wherever the blend
// should put it two steps or more from each (so that a copy of a neighbour,
// as nearest neighbour draws, is no blend).
bool BlendOf(const Rgb& shown, const Rgb& a, const Rgb& b, int weight) {
  auto channel = [weight](int value, int p, int q) {
    if (value < std::min(p, q) - 1 || value > std::max(p, q) + 1) return false;
    const int apart = std::abs(q - p);
    const bool clearOfBoth =
        apart * weight >= 2 * hosts::render::kFullWeight &&
        apart * (hosts::render::kFullWeight - weight) >= 2 * hosts::render::kFullWeight;
    return !clearOfBoth || (value != p && value != q);
  };
  return channel(shown.r, a.r, b.r) && channel(shown.g, a.g, b.g) && channel(shown.b, a.b, b.b);
}

// Why the lines along one axis break sharp scaling's sizes, or nothing.
std::optional<std::string> SharpAxisFault(const Image& screen, const Rect& picture, bool rows) {
  const int sourceLength = rows ? kMode13h.height : kMode13h.width;
  const int length = rows ? picture.height : picture.width;
  const std::vector<AxisSample> samples = hosts::render::SharpAxis(sourceLength, length);
  const std::string what = rows ? "row " : "column ";
  std::vector<std::optional<std::vector<Rgb>>> firstAlone(static_cast<std::size_t>(sourceLength));
  std::vector<int> lastAlone(static_cast<std::size_t>(sourceLength), -1);
  for (int i = 0; i < length; ++i) {
    const AxisSample sample = samples[static_cast<std::size_t>(i)];
    if (sample.weight != 0) continue;
    auto& first = firstAlone[static_cast<std::size_t>(sample.first)];
    const auto line = Line(screen, picture, rows, i);
    if (!first) {
      first = line;
    } else if (*first != line) {
      return what + std::to_string(i) + " differs from the others showing source " + what +
             std::to_string(sample.first);
    }
    lastAlone[static_cast<std::size_t>(sample.first)] = i;
  }
  for (int i = 0; i < length; ++i) {
    const AxisSample sample = samples[static_cast<std::size_t>(i)];
    if (sample.weight == 0) continue;
    const int before = lastAlone[static_cast<std::size_t>(sample.first)];
    const auto& after = firstAlone[static_cast<std::size_t>(sample.first + 1)];
    if (before < 0 || !after) continue;
    const auto above = Line(screen, picture, rows, before);
    const auto line = Line(screen, picture, rows, i);
    for (std::size_t p = 0; p < line.size(); ++p) {
      if (!BlendOf(line[p], above[p], (*after)[p], sample.weight)) {
        return what + std::to_string(i) + " is no blend of its neighbours at " + std::to_string(p);
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> IntegerFault(const Image& screen, const Rect& picture) {
  if (picture.width % kMode13h.width != 0 || picture.height % kMode13h.height != 0) {
    return "the picture is no whole multiple of 320x200";
  }
  const int across = picture.width / kMode13h.width;
  const int down = picture.height / kMode13h.height;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Rgb corner = screen.At(picture.x + x / across * across, picture.y + y / down * down);
      if (!(screen.At(picture.x + x, picture.y + y) == corner)) {
        return "the pixel at " + std::to_string(x) + "," + std::to_string(y) +
               " differs from the rest of its " + std::to_string(across) + "x" +
               std::to_string(down) + " block";
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> Fault(const Image& screen, const window_test::Window& window,
                                 hosts::render::Scaling scaling) {
  const Rect picture =
      hosts::render::PictureRectFor(scaling, {window.width, window.height}, kMode13h, false);
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                          y < picture.y + picture.height;
      if (!inside && !(screen.At(window.x + x, window.y + y) == Rgb{})) {
        return "the bars are not black at " + std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  const Rect onScreen{window.x + picture.x, window.y + picture.y, picture.width, picture.height};
  std::set<std::vector<std::uint8_t>> different;
  for (int y = 0; y < picture.height; ++y) {
    std::vector<std::uint8_t> bytes;
    for (const Rgb& p : Line(screen, onScreen, true, y)) bytes.insert(bytes.end(), {p.r, p.g, p.b});
    different.insert(bytes);
  }
  if (different.size() < kFewestDifferentRows) return "the picture is (nearly) flat";
  if (scaling == hosts::render::Scaling::kInteger) return IntegerFault(screen, onScreen);
  if (auto fault = SharpAxisFault(screen, onScreen, true)) return fault;
  return SharpAxisFault(screen, onScreen, false);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scalingName = argc >= 2 ? argv[1] : "";
  if (argc < 4 || (scalingName != "sharp" && scalingName != "integer")) {
    std::cerr << "usage: window_pixels sharp|integer WINDOW.tsv SNAPSHOT.xwd...\n";
    return 2;
  }
  const auto scaling =
      scalingName == "sharp" ? hosts::render::Scaling::kSharp : hosts::render::Scaling::kInteger;
  try {
    const window_test::Window window = window_test::ReadWindow(argv[2]);
    bool passed = true;
    for (int i = 3; i < argc; ++i) {
      const Image screen = window_test::ReadXwd(argv[i]);
      if (window.x < 0 || window.y < 0 || window.x + window.width > screen.width ||
          window.y + window.height > screen.height) {
        throw std::runtime_error("the window lies outside the screen");
      }
      const auto fault = Fault(screen, window, scaling);
      std::cout << argv[i] << ": " << window.width << "x" << window.height << " window, "
                << scalingName << ": " << (fault ? *fault : "every pixel has its size") << '\n';
      passed = passed && !fault;
    }
    return passed ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "window_pixels: " << e.what() << '\n';
    return 2;
  }
}
