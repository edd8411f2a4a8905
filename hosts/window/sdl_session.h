// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL2/SDL.h>

#include <memory>

namespace hosts::sdl {

// SDL itself, from its start to its end: made first and ended last, after
// the window and the sound device that live inside it.
class SdlSession {
 public:
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() {
    if (active_) SDL_Quit();
  }
  bool Start() {
    // The terminal's Ctrl+C belongs to the program (exit code 130); SDL would
    // turn it into a window close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    active_ = SDL_Init(SDL_INIT_VIDEO) == 0;
    return active_;
  }

 private:
  bool active_ = false;
};

struct DestroyWindow {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<SDL_Window, DestroyWindow>;

}  // namespace hosts::sdl
