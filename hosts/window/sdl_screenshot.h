// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "hosts/render/render.h"

namespace hosts::sdl {

// Saves the picture twice in `directory`: intro-NNNN.png at its own size with
// the DAC as its palette (the pixels keep their indices), and
// intro-NNNN-WxH.png at the aspect-correct size. NNNN is the first number for
// which neither file exists; files are created exclusively, so nothing is ever
// overwritten. Returns the paths written; throws std::runtime_error naming the
// file that could not be written.
std::vector<std::filesystem::path> SaveScreenshots(const std::filesystem::path& directory,
                                                   std::span<const std::uint8_t> indices,
                                                   render::FrameSize size,
                                                   const render::PaletteRgb8& palette,
                                                   bool squarePixels);

}  // namespace hosts::sdl
