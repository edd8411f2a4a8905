// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/base/options.h"
#include "hosts/keys/host_keyboard.h"
#include "hosts/render/render.h"
#include "hosts/render/scale.h"
#include "hosts/window/frame_mailbox.h"
#include "hosts/window/sdl_fullscreen.h"
#include "hosts/window/sdl_session.h"
#include "hosts/window/sdl_trace.h"
#include "hosts/window/sdl_video.h"
#include "hosts/window/window_input.h"
#include "platform/devices/keyboard/scan_code.h"
#include "platform/devices/vga/frame.h"
#include "platform/time/clock.h"

namespace hosts::sdl {

// The window host on the thread that made the window, where SDL wants the
// window and its events: it takes the newest frame the machine left in the
// mailbox, draws it (only what changed), looks at the window system's events
// once a frame, and sends the keys' scan codes and the window's close to the
// machine through the input queue. Fullscreen, screenshots and the keys of
// --key-at are its own.
class WindowSide {
 public:
  // `trace` may be null; its frame lines are this side's.
  WindowSide(const Options& options, WindowHandle window, std::unique_ptr<Presenter> presenter,
             Trace* trace, FrameMailbox& frames, WindowInputQueue& input);

  // Shows the machine's frames until the machine closes the mailbox.
  void ShowFrames();

  SDL_Window* window() const { return window_.get(); }
  // How the picture is drawn, for the trace.
  std::string Drawing() const { return presenter_->Name(); }

 private:
  void Show(platform::VideoFrame& frame);
  bool TakeFrame(platform::VideoFrame& frame);
  void PostScriptedKeys(platform::Nanos now);
  void PumpEvents();
  void KeyDown(const SDL_KeyboardEvent& event);
  void Enter();
  void ToggleFullscreen();
  void SaveScreenshot();

  bool squarePixels_;
  WindowHandle window_;
  std::unique_ptr<Presenter> presenter_;
  Trace* trace_;
  FrameMailbox& frames_;
  WindowInputQueue& input_;

  // The trace's wall times are this thread's own: the machine's clock gives
  // up time after a hold-up, on the other thread.
  platform::RealClock wallClock_;
  platform::VideoFrame frame_;
  HostKeyboard keyboard_;
  std::vector<platform::ScanCode> codes_;
  std::vector<platform::Nanos> scriptedKeys_;
  std::size_t nextScriptedKey_ = 0;

  // The picture on screen.
  render::FrameSize size_{};
  render::PaletteRgb8 palette_{};
  std::optional<platform::VideoMode> shownMode_;
  std::optional<platform::VideoFrame> shownText_;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint8_t> previous_;
  std::vector<render::Span> changed_;  // empty: everything to draw
  std::vector<std::uint8_t> recoloured_;

  FullscreenSwitch fullscreen_;
  bool redraw_ = true;
  bool screenshotWanted_ = false;
};

}  // namespace hosts::sdl
