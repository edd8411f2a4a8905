// SPDX-License-Identifier: GPL-2.0-or-later
// window_pixels: checks on screenshots of the window, in text mode (720x400)
// and mode 13h (320x200), that every pixel of the picture has the size the
// scaling gives it.
//
//   window_pixels sharp|integer|integer-crt WINDOW.tsv text|13h:SNAPSHOT.xwd...
//
// integer: the picture is whole multiples kx by ky between black bars, and
// every block of kx by ky pixels is one colour. Where text does not fit at its
// own size it is drawn sharp into mode 13h's box, and checked as sharp.
// integer-crt: as integer where the picture has fewer than two rows for each
// of the monitor's 400 lines; with more, each row of a block is one colour,
// and the rows of a block show one level per channel as the scan lines shade
// it row by row (ScanLineLevels), which keeps its brightness: a picture
// without scan lines, or shaded darker, fails.
// sharp: the picture fills its 4:3; along each axis the lines (rows, then
// columns) that show one source line alone are alike, and a line that blends
// two is a blend of the nearest lines of each (every channel between theirs,
// and apart from both where they lie far enough apart).
// The picture must show a few dozen different rows in mode 13h, and ten in
// the text screen's few lines, so that a black or flat screen proves nothing.
// Every snapshot must pass: each is taken while the run is held and the X
// server draws nothing, so none is torn.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hosts/render/scale.h"
#include "tests/hosts/window/screen_images.h"

namespace {

using hosts::render::AxisSample;
using hosts::render::Rect;
using window_test::Image;
using window_test::Rgb;

using hosts::render::FrameSize;

constexpr FrameSize kMode13h{320, 200};
constexpr FrameSize kText{hosts::render::kTextWidth, hosts::render::kTextHeight};

struct Snapshot {
  FrameSize native;
  std::string path;
};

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
std::optional<std::string> SharpAxisFault(const Image& screen, const Rect& picture,
                                          FrameSize native, bool rows) {
  const int sourceLength = rows ? native.height : native.width;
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

// For one row's lit share, the levels whose shading gives each level seen:
// [least, most], empty when least > most. The shading never falls as the
// level rises, so they are one run.
using LevelRanges = std::array<std::pair<int, int>, 256>;
LevelRanges RangesOf(int litShare) {
  LevelRanges ranges;
  ranges.fill({256, -1});
  const auto levels = hosts::render::ScanLineLevels(litShare);
  for (int level = 0; level < 256; ++level) {
    auto& range = ranges[levels[static_cast<std::size_t>(level)]];
    range = {std::min(range.first, level), std::max(range.second, level)};
  }
  return ranges;
}

std::optional<std::string> IntegerFault(const Image& screen, const Rect& picture, FrameSize native,
                                        bool scanLines) {
  const int across = picture.width / native.width;
  const int down = picture.height / native.height;
  const std::vector<int> shares =
      scanLines ? hosts::render::ScanLineLitShares(picture.height) : std::vector<int>{};
  std::vector<LevelRanges> ranges;
  for (const int share : shares) ranges.push_back(RangesOf(share));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // Without scan lines the whole block is one colour; with them each row
      // of it.
      const int cornerY = shares.empty() ? y / down * down : y;
      const Rgb corner = screen.At(picture.x + x / across * across, picture.y + cornerY);
      if (!(screen.At(picture.x + x, picture.y + y) == corner)) {
        return "the pixel at " + std::to_string(x) + "," + std::to_string(y) +
               " differs from the rest of its " + std::to_string(across) + "x" +
               std::to_string(down) + " block" + (shares.empty() ? "" : "'s row");
      }
    }
  }
  if (shares.empty()) return std::nullopt;
  for (int top = 0; top < picture.height; top += down) {
    for (int x = 0; x < picture.width; x += across) {
      for (int channel = 0; channel < 3; ++channel) {
        std::pair<int, int> level{0, 255};
        for (int y = top; y < top + down; ++y) {
          const Rgb p = screen.At(picture.x + x, picture.y + y);
          const std::uint8_t seen = channel == 0 ? p.r : channel == 1 ? p.g : p.b;
          const auto& range = ranges[static_cast<std::size_t>(y)][seen];
          level = {std::max(level.first, range.first), std::min(level.second, range.second)};
        }
        if (level.first > level.second) {
          return "the rows of the block at " + std::to_string(x) + "," + std::to_string(top) +
                 " are no level shaded by the scan lines";
        }
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> Fault(const Image& screen, const window_test::Window& window,
                                 FrameSize native, hosts::render::Scaling scaling, bool scanLines) {
  const Rect picture =
      hosts::render::PictureRectFor(scaling, {window.width, window.height}, native, false);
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
  const std::size_t fewest = native == kText ? 10 : 40;
  if (different.size() < fewest) return "the picture is (nearly) flat";
  const bool whole = picture.width % native.width == 0 && picture.height % native.height == 0;
  if (scaling == hosts::render::Scaling::kInteger && whole) {
    return IntegerFault(screen, onScreen, native, scanLines);
  }
  if (scaling == hosts::render::Scaling::kInteger && native == kMode13h) {
    return "the picture is no whole multiple of 320x200";
  }
  if (scanLines && hosts::render::ScanLinesShow(picture.height)) {
    return "scan lines over a picture that is no whole multiple are not checked here";
  }
  if (auto fault = SharpAxisFault(screen, onScreen, native, true)) return fault;
  return SharpAxisFault(screen, onScreen, native, false);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scalingName = argc >= 2 ? argv[1] : "";
  if (argc < 4 ||
      (scalingName != "sharp" && scalingName != "integer" && scalingName != "integer-crt")) {
    std::cerr << "usage: window_pixels sharp|integer|integer-crt WINDOW.tsv "
                 "text|13h:SNAPSHOT.xwd...\n";
    return 2;
  }
  const auto scaling =
      scalingName == "sharp" ? hosts::render::Scaling::kSharp : hosts::render::Scaling::kInteger;
  const bool scanLines = scalingName == "integer-crt";
  try {
    std::vector<Snapshot> snapshots;
    for (int i = 3; i < argc; ++i) {
      const std::string argument = argv[i];
      const auto colon = argument.find(':');
      const std::string mode = argument.substr(0, colon);
      if (colon == std::string::npos || (mode != "text" && mode != "13h")) {
        throw std::runtime_error("'" + argument + "' names no mode (text: or 13h:)");
      }
      snapshots.push_back({mode == "text" ? kText : kMode13h, argument.substr(colon + 1)});
    }
    const window_test::Window window = window_test::ReadWindow(argv[2]);
    bool passed = true;
    for (const Snapshot& snapshot : snapshots) {
      const Image screen = window_test::ReadXwd(snapshot.path);
      if (window.x < 0 || window.y < 0 || window.x + window.width > screen.width ||
          window.y + window.height > screen.height) {
        throw std::runtime_error("the window lies outside the screen");
      }
      const auto fault = Fault(screen, window, snapshot.native, scaling, scanLines);
      std::cout << snapshot.path << ": " << (snapshot.native == kText ? "text" : "13h") << " in a "
                << window.width << "x" << window.height << " window, " << scalingName << ": "
                << (fault ? *fault : "every pixel has its size") << '\n';
      passed = passed && !fault;
    }
    return passed ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "window_pixels: " << e.what() << '\n';
    return 2;
  }
}
