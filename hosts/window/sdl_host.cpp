// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/sdl_host.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "hosts/render/scale.h"
#include "hosts/window/frame_mailbox.h"
#include "hosts/window/machine_side.h"
#include "hosts/window/sdl_audio_device.h"
#include "hosts/window/sdl_session.h"
#include "hosts/window/sdl_trace.h"
#include "hosts/window/sdl_video.h"
#include "hosts/window/window_input.h"
#include "hosts/window/window_side.h"

namespace hosts {
namespace {

using sdl::WindowInput;

constexpr const char* kWindowTitle = "intro: any key ends the effect, close the window to quit";
constexpr render::FrameSize kMinimumWindow{320, 240};

// The machine runs on a thread of its own, with its sound and its keys (the
// machine's side); the thread that made the window shows the newest frame and
// looks at the window system's events (the window's side), as SDL wants both
// on that one thread. Nothing passes between the two but the frame mailbox
// and the input queue; the trace is written to by each side in its own
// files, and whole only once both are done.
class SdlHost final : public Host {
 public:
  SdlHost(const Options& options, std::unique_ptr<sdl::SdlSession> session,
          sdl::WindowHandle window, std::unique_ptr<sdl::Presenter> presenter,
          std::unique_ptr<sdl::AudioDevice> audio, std::unique_ptr<sdl::Trace> trace)
      : keysOut_(options.keysOut),
        session_(std::move(session)),
        trace_(std::move(trace)),
        machineSide_(std::move(audio), trace_.get(), frames_, input_),
        windowSide_(options, std::move(window), std::move(presenter), trace_.get(), frames_,
                    input_) {}

  platform::Clock& clock() override { return machineSide_.clock(); }

  void Attach(platform::Machine& machine) override { machineSide_.Attach(machine, keysOut_); }

  int Run(const std::function<int()>& runMachine) override {
    int code = 0;
    std::exception_ptr failure;
    std::thread machineThread([&] {
      try {
        code = runMachine();
      } catch (...) {
        failure = std::current_exception();
      }
      frames_.Close();
    });
    try {
      windowSide_.ShowFrames();
    } catch (...) {
      // The machine never waits for this thread: asked to stop, it ends with
      // its next frame.
      input_.Push({WindowInput::Kind::kClose});
      machineThread.join();
      throw;
    }
    machineThread.join();
    if (failure) std::rethrow_exception(failure);
    return code;
  }

  int Finish(platform::Machine&, const RunEnd& end) override {
    const int exitCode = end.exitCode;
    // Closing the window is how a run here ends; a stop signal cuts it short.
    if (end.how == RunEnding::kStopSignal || end.how == RunEnding::kMachineStopped) {
      machineSide_.DropKeyLog();
    } else if (!machineSide_.CloseKeyLog()) {
      return 1;
    }
    if (trace_) {
      try {
        trace_->Write(windowSide_.window(), windowSide_.Drawing(), machineSide_.AudioRateHz());
      } catch (const std::exception& e) {
        std::cerr << "intro: the trace is incomplete: " << e.what() << '\n';
        return 1;
      }
    }
    return exitCode;
  }

 private:
  std::optional<std::string> keysOut_;
  // SDL ends last, after the window and the sound device in the two sides.
  std::unique_ptr<sdl::SdlSession> session_;
  std::unique_ptr<sdl::Trace> trace_;
  // Between the two threads.
  sdl::FrameMailbox frames_;
  sdl::WindowInputQueue input_;
  sdl::MachineSide machineSide_;
  sdl::WindowSide windowSide_;
};

}  // namespace

std::unique_ptr<Host> MakeSdlHost(const Options& options) {
  auto session = std::make_unique<sdl::SdlSession>();
  if (!session->Start()) {
    std::cerr << "intro: no display available (" << SDL_GetError()
              << "); run with --headless to play without a window\n";
    return nullptr;
  }
  // Without a window system SDL falls back on drivers that show nothing; only
  // someone who asks for one by name gets it.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    std::cerr << "intro: no display available (no X11 or Wayland display, no console graphics); "
                 "run with --headless to play without a window\n";
    return nullptr;
  }
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int fitting = render::DefaultWindowScale({usable.w, usable.h});
  const int scale = options.scale > 0 ? std::min(options.scale, fitting) : fitting;
  if (scale < options.scale) {
    std::cerr << "intro: a window of --scale " << options.scale
              << " does not fit the display; opening it at --scale " << scale << '\n';
  }
  const render::FrameSize size = render::WindowSizeForScale(scale);
  SDL_Window* window =
      SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                       size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (window == nullptr) {
    std::cerr << "intro: no display available (cannot open a window: " << SDL_GetError()
              << "); run with --headless to play without a window\n";
    return nullptr;
  }
  std::unique_ptr<sdl::Presenter> presenter;
  try {
    presenter =
        sdl::MakePresenter(window, {options.squarePixels, options.scaling, options.scanLines});
  } catch (const std::exception& e) {
    if (window != nullptr) SDL_DestroyWindow(window);
    std::cerr << "intro: " << e.what() << "; run with --headless to play without a window\n";
    return nullptr;
  }
  sdl::WindowHandle windowHandle(window);
  SDL_SetWindowMinimumSize(window, kMinimumWindow.width, kMinimumWindow.height);
  // Keys are taken by position; no input method should compose text from them.
  SDL_StopTextInput();

  auto audio = std::make_unique<sdl::AudioDevice>();
  if (options.audio) {
    if (const auto failure = audio->Open()) {
      std::cerr << "intro: no sound device (" << *failure << "); running silent\n";
    }
  }

  std::unique_ptr<sdl::Trace> trace;
  if (const auto directory = sdl::Trace::DirectoryFromEnvironment()) {
    try {
      trace = std::make_unique<sdl::Trace>(*directory);
    } catch (const std::exception& e) {
      std::cerr << "intro: " << e.what() << '\n';
      return nullptr;
    }
  }

  // Shown before it goes fullscreen, if asked: an unmapped window has no size
  // to change yet where no window manager maps it at the screen's size.
  SDL_ShowWindow(window);
  return std::make_unique<SdlHost>(options, std::move(session), std::move(windowHandle),
                                   std::move(presenter), std::move(audio), std::move(trace));
}

}  // namespace hosts
