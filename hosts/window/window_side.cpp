// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/window_side.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "hosts/render/picture_hash.h"
#include "hosts/window/sdl_keyboard.h"
#include "hosts/window/sdl_screenshot.h"

namespace hosts::sdl {
namespace {

// Past this many palette entries changed since the last frame, the whole
// picture is drawn again rather than searched for their pixels.
constexpr std::size_t kMostRecolouredRedrawn = 8;

// A key given with --key-at is the space bar, as in a headless run.
constexpr SDL_Scancode kScriptedKey = SDL_SCANCODE_SPACE;

}  // namespace

WindowSide::WindowSide(const Options& options, WindowHandle window,
                       std::unique_ptr<Presenter> presenter, Trace* trace, FrameMailbox& frames,
                       WindowInputQueue& input)
    : squarePixels_(options.squarePixels),
      window_(std::move(window)),
      presenter_(std::move(presenter)),
      trace_(trace),
      frames_(frames),
      input_(input),
      fullscreen_(window_.get()) {
  fullscreen_.Set(options.fullscreen);
  for (double seconds : options.keyAtSeconds) {
    scriptedKeys_.push_back(static_cast<platform::Nanos>(seconds * platform::kNanosPerSecond));
  }
  std::sort(scriptedKeys_.begin(), scriptedKeys_.end());
}

void WindowSide::ShowFrames() {
  while (frames_.Take(frame_)) Show(frame_);
}

void WindowSide::Show(platform::VideoFrame& frame) {
  PostScriptedKeys(frame.time);
  // Before TakeFrame takes the frame's pixels.
  const std::uint64_t pictureHash = trace_ ? render::PictureHash(frame) : 0;
  const bool changed = TakeFrame(frame);
  const bool present = changed || redraw_;
  if (present) {
    if (redraw_) changed_.clear();
    presenter_->Present(indices_, size_, palette_, changed_);
    redraw_ = false;
  }
  // After presenting, which has just talked with the window system: the
  // look at its events then costs half as much. What they ask for (a
  // redraw, a new size) is done with the next frame.
  PumpEvents();
  if (screenshotWanted_) SaveScreenshot();
  if (trace_) trace_->Frame(frame, pictureHash, wallClock_.Now(), present);
}

// Renders the frame and notes what changed in each row; false when it draws the
// same picture as the one before. A mode 13h frame's pixels are taken as
// they are, in exchange for the buffer of the picture before the last,
// unless a change during its scan-out split it.
bool WindowSide::TakeFrame(platform::VideoFrame& frame) {
  const bool graphics = frame.mode == platform::VideoMode::kGraphics320x200;
  const bool sameMode = shownMode_ == frame.mode;
  // A text frame is compared before it is drawn, the dear part; a mode 13h
  // picture is its pixels, compared with the ones on screen as it is taken.
  if (!graphics) {
    if (sameMode && shownText_ && render::RendersAlike(frame, *shownText_)) return false;
    shownText_ = frame;
  }
  shownMode_ = frame.mode;
  std::swap(indices_, previous_);
  const render::PaletteRgb8 shownPalette = palette_;
  size_ = render::NativeSize(frame.mode);
  if (graphics && frame.bands.empty()) {
    std::swap(indices_, frame.pixels);
    palette_ = render::DacToRgb8(frame.dac);
  } else {
    indices_.resize(static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height));
    palette_ = render::RenderFrame(frame, indices_);
  }
  // The pixels of a few recoloured entries (a colour cycle) are drawn again;
  // a fade recolours everything.
  recoloured_.clear();
  if (sameMode) {
    for (std::size_t entry = 0; entry < 256; ++entry) {
      if (!std::equal(palette_.begin() + entry * 3, palette_.begin() + entry * 3 + 3,
                      shownPalette.begin() + entry * 3)) {
        recoloured_.push_back(static_cast<std::uint8_t>(entry));
      }
    }
  }
  const bool comparable = sameMode && recoloured_.size() <= kMostRecolouredRedrawn;
  if (!comparable) {
    changed_.clear();
    return true;
  }
  render::ChangedSpans(previous_, indices_, size_.width, recoloured_, changed_);
  return !std::all_of(changed_.begin(), changed_.end(),
                      [](const render::Span& span) { return span.Empty(); });
}

// Keys of --key-at go through SDL's event queue like typed ones.
void WindowSide::PostScriptedKeys(platform::Nanos now) {
  while (nextScriptedKey_ < scriptedKeys_.size() && scriptedKeys_[nextScriptedKey_] <= now) {
    ++nextScriptedKey_;
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.windowID = SDL_GetWindowID(window_.get());
      event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.scancode = kScriptedKey;
      event.key.keysym.sym = SDL_GetKeyFromScancode(kScriptedKey);
      SDL_PushEvent(&event);
    }
  }
}

void WindowSide::PumpEvents() {
  // One look at the window system a frame: SDL_PollEvent would look again
  // for every event taken.
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (event.type) {
      case SDL_QUIT:
        input_.Push({WindowInput::Kind::kClose});
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          input_.Push({WindowInput::Kind::kClose});
        }
        // The window's contents are gone or have a new size: draw again
        // even when the picture did not change.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_SHOWN ||
            event.window.event == SDL_WINDOWEVENT_RESTORED) {
          redraw_ = true;
        }
        break;
      case SDL_KEYDOWN:
        KeyDown(event.key);
        break;
      case SDL_KEYUP:
        if (const auto key = PcKeyFor(event.key.keysym.scancode)) {
          keyboard_.KeyUp(*key, codes_);
          Enter();
        }
        break;
      default:
        break;
    }
  }
}

void WindowSide::KeyDown(const SDL_KeyboardEvent& event) {
  const HostKeyState state = KeyStateFrom(event.keysym.mod);
  switch (HostKeyFor(event.keysym.scancode, state)) {
    case HostKey::kToggleFullscreen:
      if (event.repeat == 0) ToggleFullscreen();
      return;
    case HostKey::kScreenshot:
      if (event.repeat == 0) screenshotWanted_ = true;
      return;
    case HostKey::kNone:
      break;
  }
  if (const auto key = PcKeyFor(event.keysym.scancode)) {
    keyboard_.KeyDown(*key, state, codes_);
    Enter();
  }
}

void WindowSide::Enter() {
  for (const platform::ScanCode code : codes_) input_.Push({WindowInput::Kind::kScanCode, code});
  codes_.clear();
}

void WindowSide::ToggleFullscreen() {
  fullscreen_.Set(!fullscreen_.On());
  redraw_ = true;
}

void WindowSide::SaveScreenshot() {
  screenshotWanted_ = false;
  try {
    for (const auto& path : SaveScreenshots(std::filesystem::current_path(), indices_, size_,
                                            palette_, squarePixels_)) {
      std::cerr << "intro: saved screenshot " << path.string() << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << "intro: no screenshot: " << e.what() << '\n';
  }
}

}  // namespace hosts::sdl
