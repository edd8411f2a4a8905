// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL2/SDL.h>

namespace hosts::sdl {

// Borderless fullscreen at the desktop's size, pointer hidden, that gives the
// window the screen's size even where no window manager carries out SDL's
// request (a bare X server): there the window is moved and resized by hand,
// and put back where it was on the way out. Whatever happens, the window's
// size events then report the size the window really has, which is what the
// picture is laid out by.
class FullscreenSwitch {
 public:
  explicit FullscreenSwitch(SDL_Window* window) : window_(window) {}

  void Set(bool on);
  bool On() const { return on_; }

 private:
  SDL_Window* window_;
  bool on_ = false;
  SDL_Rect windowed_{};  // where the window was before fullscreen
};

}  // namespace hosts::sdl
