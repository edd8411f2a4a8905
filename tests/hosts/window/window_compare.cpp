// SPDX-License-Identifier: GPL-2.0-or-later
// window_compare: checks that a screenshot of the real window shows a frame
// of the headless run, allowing for the window's scaling.
//
//   window_compare sharp|integer|nearest WINDOW.tsv FRAME.png SNAPSHOT.xwd...
//
// WINDOW.tsv is the SDL host's trace of where its window was; FRAME.png an
// indexed PNG of the headless recording; the snapshots are copies of Xvfb's
// screen (its -fbdir file, in XWD form), oldest first. The newest snapshot in
// which the window is not blank must match: every pixel of the 4:3 picture
// shows the colour of the frame's pixel under it, or of one next to that (the
// nearest-neighbour rules of the different ways of drawing disagree on
// borders), and the bars are black. Where sharp scaling blends (a picture that
// is no whole multiple of the frame) a pixel may also be a blend: each of its
// channels between those of the frame's pixels around it.

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>

#include "hosts/render/scale.h"
#include "tests/hosts/window/screen_images.h"

namespace {

using window_test::Image;
using window_test::Rgb;
using window_test::Window;

// Pixels of the window that show neither the frame's colour there nor black
// in the bars.
bool Between(const Rgb& shown, const Rgb& least, const Rgb& most) {
  auto in = [](int value, int low, int high) { return value >= low - 1 && value <= high + 1; };
  return in(shown.r, least.r, most.r) && in(shown.g, least.g, most.g) &&
         in(shown.b, least.b, most.b);
}

long Mismatches(const Image& screen, const Window& window, const Image& frame,
                hosts::render::Scaling scaling) {
  using hosts::render::NearestSource;
  const hosts::render::Rect picture = hosts::render::PictureRectFor(
      scaling, {window.width, window.height}, {frame.width, frame.height}, false);
  // Sharp scaling, and integer's where the mode does not fit at its own size,
  // blend where a picture is no whole multiple of the frame.
  const bool blends = scaling != hosts::render::Scaling::kNearest &&
                      (picture.width % frame.width != 0 || picture.height % frame.height != 0);
  long wrong = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const Rgb shown = screen.At(window.x + x, window.y + y);
      const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                          y < picture.y + picture.height;
      if (!inside) {
        wrong += shown == Rgb{} ? 0 : 1;
        continue;
      }
      const int sx = NearestSource(x - picture.x, picture.width, frame.width);
      const int sy = NearestSource(y - picture.y, picture.height, frame.height);
      bool found = false;
      Rgb least{255, 255, 255};
      Rgb most{};
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int fx = sx + dx, fy = sy + dy;
          if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) continue;
          const Rgb near = frame.At(fx, fy);
          found = near == shown;
          least = {std::min(least.r, near.r), std::min(least.g, near.g), std::min(least.b, near.b)};
          most = {std::max(most.r, near.r), std::max(most.g, near.g), std::max(most.b, near.b)};
        }
      }
      if (!found && blends) {
        found = Between(shown, least, most);
      }
      wrong += found ? 0 : 1;
    }
  }
  return wrong;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scalingName = argc >= 2 ? argv[1] : "";
  if (argc < 5 ||
      (scalingName != "sharp" && scalingName != "integer" && scalingName != "nearest")) {
    std::cerr
        << "usage: window_compare sharp|integer|nearest WINDOW.tsv FRAME.png SNAPSHOT.xwd...\n";
    return 2;
  }
  const hosts::render::Scaling scaling = scalingName == "sharp" ? hosts::render::Scaling::kSharp
                                         : scalingName == "integer"
                                             ? hosts::render::Scaling::kInteger
                                             : hosts::render::Scaling::kNearest;
  try {
    const Window window = window_test::ReadWindow(argv[2]);
    const Image frame = window_test::ReadIndexedPng(argv[3]);
    for (int i = argc - 1; i >= 4; --i) {
      const Image screen = window_test::ReadXwd(argv[i]);
      if (window.x < 0 || window.y < 0 || window.x + window.width > screen.width ||
          window.y + window.height > screen.height) {
        throw std::runtime_error("the window lies outside the screen");
      }
      if (window_test::Blank(screen, window)) continue;  // taken after the window closed
      const long wrong = Mismatches(screen, window, frame, scaling);
      std::cout << argv[i] << ": " << window.width << "x" << window.height << " window at "
                << window.x << "," << window.y << " against the " << frame.width << "x"
                << frame.height << " frame: " << wrong << " pixels differ\n";
      return wrong == 0 ? 0 : 1;
    }
    std::cout << "every snapshot shows a blank window\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "window_compare: " << e.what() << '\n';
    return 2;
  }
}
