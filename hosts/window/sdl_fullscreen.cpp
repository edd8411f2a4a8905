// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/sdl_fullscreen.h"

#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace hosts::sdl {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// An X window of ours with nobody to carry out SDL's fullscreen request: an
// EWMH window manager announces itself on the root window, and SDL's request
// is an EWMH one.
struct UnmanagedX11Window {
  Display* display = nullptr;
  Window window = 0;
};

bool HasWindowManager(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &items, &remaining, &data);
  const bool found = status == Success && data != nullptr && items == 1;
  if (data != nullptr) XFree(data);
  return found;
}

bool FindUnmanaged(SDL_Window* window, UnmanagedX11Window& out) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  if (HasWindowManager(info.info.x11.display)) return false;
  out = {info.info.x11.display, info.info.x11.window};
  return true;
}

void MoveResize(const UnmanagedX11Window& x11, const SDL_Rect& to) {
  XMoveResizeWindow(x11.display, x11.window, to.x, to.y, static_cast<unsigned>(to.w),
                    static_cast<unsigned>(to.h));
  XRaiseWindow(x11.display, x11.window);
  // The size events that follow tell SDL, and through it the presenter.
  XSync(x11.display, False);
}
#endif

}  // namespace

void FullscreenSwitch::Set(bool on) {
  if (on == on_) return;
  if (on) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  }
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  on_ = on;
#if defined(SDL_VIDEO_DRIVER_X11)
  UnmanagedX11Window x11;
  if (!FindUnmanaged(window_, x11)) return;
  SDL_Rect screen{};
  if (on && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) return;
  MoveResize(x11, on ? screen : windowed_);
#endif
}

}  // namespace hosts::sdl
