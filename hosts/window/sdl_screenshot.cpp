// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/sdl_screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "hosts/capture/indexed_png.h"
#include "hosts/render/scale.h"

namespace hosts::sdl {
namespace {

namespace fs = std::filesystem;

// The highest number that still fits the four digits of the file name.
constexpr int kMaxShots = 9999;

// Creates the file if no file of that name exists; true when it did.
bool Reserve(const fs::path& path) {
  // O_EXCL makes the test and the creation one step, so two programs saving at once cannot both
  // claim a name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Only a taken name is worth another number; an error such as a missing folder would come back
    // for every one.
    if (errno == EEXIST) return false;
    throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
  }
  ::close(fd);
  return true;
}

}  // namespace

// Both names are claimed as empty files before anything is drawn into them, so the pair shares one
// number.
std::vector<fs::path> SaveScreenshots(const fs::path& directory,
                                      std::span<const std::uint8_t> indices, render::FrameSize size,
                                      const render::PaletteRgb8& palette, bool squarePixels) {
  const render::FrameSize shot = render::AspectShotSize(size, squarePixels);
  for (int n = 1; n <= kMaxShots; ++n) {
    char base[64];
    std::snprintf(base, sizeof base, "intro-%04d", n);
    const fs::path native = directory / (std::string(base) + ".png");
    const fs::path aspect = directory / (std::string(base) + "-" + std::to_string(shot.width) +
                                         "x" + std::to_string(shot.height) + ".png");
    if (!Reserve(native)) continue;
    if (!Reserve(aspect)) {
      // The first file is our own empty one, so removing it loses nothing and leaves no half pair.
      fs::remove(native);
      continue;
    }
    try {
      capture::WriteIndexedPng(native, size.width, size.height, indices, palette);
      std::vector<std::uint8_t> scaled(static_cast<std::size_t>(shot.width) *
                                       static_cast<std::size_t>(shot.height));
      // Nearest-pixel scaling only copies indices; blending them would give unrelated palette
      // colours.
      render::ScaleNearest(indices, size, scaled, shot);
      capture::WriteIndexedPng(aspect, shot.width, shot.height, scaled, palette);
    } catch (...) {
      // No empty or half-written screenshot is left behind.
      std::error_code ignored;
      // The error_code form does not throw, so a failed removal cannot hide the original error.
      fs::remove(native, ignored);
      fs::remove(aspect, ignored);
      throw;
    }
    return {native, aspect};
  }
  throw std::runtime_error("no free screenshot name left in " + directory.string());
}

}  // namespace hosts::sdl
