// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The pictures the window's end-to-end tests compare: Xvfb's screen, the
// headless run's indexed PNGs, and where the SDL host's trace says its
// window was.

#include <cstdint>
#include <string>
#include <vector>

namespace window_test {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

struct Window {
  int x = 0, y = 0, width = 0, height = 0;
};

// An 8-bit palette PNG, as the headless recorder writes them, in its colours.
Image ReadIndexedPng(const std::string& path);
// Xvfb's screen file (its -fbdir file): an XWD header, colour map, then the pixels.
Image ReadXwd(const std::string& path);
// The window's place and size from the trace's window.tsv.
Window ReadWindow(const std::string& path);
// Whether the window shows nothing but black (a snapshot after it closed).
bool Blank(const Image& screen, const Window& window);

}  // namespace window_test
