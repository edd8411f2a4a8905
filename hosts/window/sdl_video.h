// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "hosts/render/render.h"
#include "hosts/render/scale.h"

namespace hosts::sdl {

// Puts a picture of DAC indices into the window, scaled to the 4:3 picture
// (or square pixels) with black bars, the way the scaling asks. Presenting never waits for the
// display's vertical blank, so the machine's clock is never held up by it.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // `changed` has the columns of each row that differ from the picture
  // presented before, of the same size and colours; empty when all may have.
  virtual void Present(std::span<const std::uint8_t> indices, render::FrameSize size,
                       const render::PaletteRgb8& palette,
                       std::span<const render::Span> changed) = 0;
  // How it draws, for diagnostics.
  virtual std::string Name() const = 0;
};

// How the picture looks in the window: its shape, its scaling, and whether
// the monitor's scan lines show.
struct PictureStyle {
  bool squarePixels = false;
  render::Scaling scaling = render::Scaling::kSharp;
  bool scanLines = false;
};

// Picks the way to draw into `window`: the GPU scales a texture when the
// system has an accelerated renderer; without one (no graphics device, a
// software OpenGL, or no OpenGL at all) the host scales into the window's
// framebuffer itself, which costs far less than a software renderer doing the
// same. Only a system with a graphics device has its renderers tried. An SDL_RENDER_DRIVER
// in the environment takes the renderer's way with that driver, an
// SDL_FRAMEBUFFER_ACCELERATION the framebuffer's way at once.
// The window must still be hidden; it may be replaced by an equal one, which
// is why it is passed by reference. Throws std::runtime_error when neither way works.
std::unique_ptr<Presenter> MakePresenter(SDL_Window*& window, const PictureStyle& style);

}  // namespace hosts::sdl
