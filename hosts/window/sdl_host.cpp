#include "hosts/window/sdl_host.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hosts/keylog/key_log.h"
#include "hosts/render/picture_hash.h"
#include "hosts/render/render.h"
#include "hosts/render/scale.h"
#include "hosts/window/frame_mailbox.h"
#include "hosts/window/sdl_audio_pacer.h"
#include "hosts/window/sdl_fullscreen.h"
#include "hosts/window/sdl_keyboard.h"
#include "hosts/window/sdl_screenshot.h"
#include "hosts/window/sdl_trace.h"
#include "hosts/window/sdl_video.h"
#include "hosts/window/window_input.h"
#include "platform/devices/opl/opl2_chip.h"

namespace hosts {
namespace {

using sdl::AudioPacer;
using sdl::HostKey;
using sdl::WindowInput;

constexpr const char* kWindowTitle = "intro: any key ends the effect, close the window to quit";
constexpr render::FrameSize kMinimumWindow{320, 240};

// Sound is handed over with every frame (14.3 ms of machine time), at the
// wake-up that delivers the frame, on the machine's thread: a display that
// is slow to draw does not hold it up. The device's queue is kept 20 ms deep
// before each hand-over (at least one and a half of the device's buffers),
// and started again when it passes 60 ms: with the device's own buffer,
// sound stays 30 to 45 ms behind the picture.
constexpr int kQueueTargetMs = 20;
constexpr int kQueueLimitMs = 60;
// The device's buffer: 10 ms, a whole number of milliseconds, because SDL
// paces a device without a clock of its own (its dummy driver, a device that
// went away) by sleeping whole milliseconds per buffer.
constexpr int kDeviceBufferMs = 10;
constexpr int kFallbackRateHz = 48'000;
constexpr int kStereoFrameBytes = 2 * static_cast<int>(sizeof(std::int16_t));

// Past this many palette entries changed since the last frame, the whole
// picture is drawn again rather than searched for their pixels.
constexpr std::size_t kMostRecolouredRedrawn = 8;

// A key given with --key-at is the space bar, as in a headless run.
constexpr SDL_Scancode kScriptedKey = SDL_SCANCODE_SPACE;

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

class AudioDevice {
 public:
  AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  ~AudioDevice() {
    if (id_ != 0) SDL_CloseAudioDevice(id_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // On failure returns why, and the intro runs silent.
  std::optional<std::string> Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string(SDL_GetError());
    subsystem_ = true;
    SDL_AudioSpec wanted{};
    wanted.freq = PreferredRate();
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = static_cast<Uint16>(wanted.freq * kDeviceBufferMs / 1000);
    SDL_AudioSpec obtained{};
    id_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id_ == 0) return std::string(SDL_GetError());
    rateHz_ = obtained.freq;
    bufferFrames_ = obtained.samples;
    SDL_PauseAudioDevice(id_, 0);
    return std::nullopt;
  }

  bool IsOpen() const { return id_ != 0; }
  int RateHz() const { return rateHz_; }
  std::size_t BufferFrames() const { return bufferFrames_; }
  std::size_t QueuedFrames() const { return SDL_GetQueuedAudioSize(id_) / kStereoFrameBytes; }
  void Clear() { SDL_ClearQueuedAudio(id_); }
  void Queue(const std::vector<std::int16_t>& stereo) {
    SDL_QueueAudio(id_, stereo.data(), static_cast<Uint32>(stereo.size() * sizeof(std::int16_t)));
  }

 private:
  // The device's own rate when it is one of the usual two, so that nothing
  // resamples behind the chip's own resampler.
  static int PreferredRate() {
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(nullptr, &spec, 0) == 0 &&
        (spec.freq == 44'100 || spec.freq == 48'000)) {
      return spec.freq;
    }
    return kFallbackRateHz;
  }

  bool subsystem_ = false;
  SDL_AudioDeviceID id_ = 0;
  int rateHz_ = kFallbackRateHz;
  std::size_t bufferFrames_ = 0;
};

AudioPacer::Settings PacerSettings(const AudioDevice& device) {
  const auto rate = static_cast<std::size_t>(device.RateHz());
  const std::size_t target = std::max(rate * kQueueTargetMs / 1000, device.BufferFrames() * 3 / 2);
  return {target, std::max(rate * kQueueLimitMs / 1000, target * 2)};
}

// The machine runs on a thread of its own, with its sound and its keys; the
// thread that made the window shows the newest frame and looks at the window
// system's events. SDL wants both of those on that one thread.
class SdlHost final : public Host, public platform::FrameSink, public platform::AudioSink {
 public:
  SdlHost(const Options& options, std::unique_ptr<SdlSession> session, WindowHandle window,
          std::unique_ptr<sdl::Presenter> presenter, std::unique_ptr<AudioDevice> audio,
          std::unique_ptr<sdl::Trace> trace)
      : options_(options),
        session_(std::move(session)),
        window_(std::move(window)),
        presenter_(std::move(presenter)),
        audio_(std::move(audio)),
        pacer_(PacerSettings(*audio_)),
        trace_(std::move(trace)),
        fullscreen_(window_.get()) {
    fullscreen_.Set(options.fullscreen);
    for (double seconds : options.keyAtSeconds) {
      scriptedKeys_.push_back(static_cast<platform::Nanos>(seconds * platform::kNanosPerSecond));
    }
    std::sort(scriptedKeys_.begin(), scriptedKeys_.end());
  }

  platform::Clock& clock() override { return clock_; }

  void Attach(platform::Machine& machine) override {
    machine_ = &machine;
    if (options_.keysOut) {
      keyLog_ = std::make_unique<KeyLogWriter>(*options_.keysOut, machine.config().seed);
    }
    machine.AttachFrameSink(this);
    platform::OplChip& chip =
        trace_ ? trace_->Watch(chip_) : static_cast<platform::OplChip&>(chip_);
    machine.AttachChip(&chip);
    // Without a device nobody asks the chip for sound; it keeps its registers
    // and lets the unheard time pass.
    if (audio_->IsOpen()) {
      machine.AttachAudioSink(this, audio_->RateHz(), platform::Machine::kAudioWithFrames);
    }
  }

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
      while (frames_.Take(frame_)) Show(frame_);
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

  int Finish(platform::Machine&, int exitCode) override {
    if (keyLog_) {
      try {
        keyLog_->Close();
        std::cerr << "intro: wrote " << keyLog_->path().string() << " (" << keyLog_->CodesWritten()
                  << " scan codes)\n";
      } catch (const std::exception& e) {
        std::cerr << "intro: the key log is incomplete: " << e.what() << '\n';
        return 1;
      }
    }
    if (trace_) {
      try {
        trace_->Write(window_.get(), presenter_->Name(), audio_->IsOpen() ? audio_->RateHz() : 0);
      } catch (const std::exception& e) {
        std::cerr << "intro: the trace is incomplete: " << e.what() << '\n';
        return 1;
      }
    }
    return exitCode;
  }

  // --- The machine's thread ---------------------------------------------------

  void OnFrame(platform::VideoFrame& frame) override {
    TakeWindowInput();
    frames_.Post(frame);
  }

  void OnAudio(std::span<const std::int16_t> samples, platform::Nanos until) override {
    const std::size_t queued = audio_->QueuedFrames();
    pacer_.Pace(samples, queued, pacerOutput_);
    // The sound card's resampler does the pacer's stretching, in the same
    // filter that takes the chip's sound to the device's rate.
    machine_->SetAudioStretch(pacer_.Ratio());
    if (pacerOutput_.clearQueue) audio_->Clear();
    audio_->Queue(pacerOutput_.stereo);
    if (trace_) {
      trace_->Audio(until, queued, pacerOutput_.stereo.size() / 2, pacer_.Ratio(),
                    pacer_.Underruns() + pacer_.Overflows());
    }
  }

 private:
  // What the window's thread took from the window system since the last
  // frame, at this frame's machine time.
  void TakeWindowInput() {
    input_.TakeAll(inputs_);
    for (const WindowInput& input : inputs_) {
      switch (input.kind) {
        case WindowInput::Kind::kScanCode:
          if (keyLog_) keyLog_->Add(machine_->Now(), input.code);
          machine_->EnterScanCode(input.code);
          break;
        case WindowInput::Kind::kClose:
          machine_->RequestStop(0);
          break;
      }
    }
  }

  // --- The window's thread ----------------------------------------------------

  void Show(platform::VideoFrame& frame) {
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
  // they are, in exchange for the buffer of the picture before the last.
  bool TakeFrame(platform::VideoFrame& frame) {
    const bool graphics = frame.mode == platform::VideoMode::kGraphics320x200;
    const bool sameMode = shownMode_ == frame.mode;
    // A text frame is compared before it is drawn, the dear part; a mode 13h
    // picture is its pixels, compared with the ones on screen as it is taken.
    if (!graphics) {
      if (sameMode && shownText_ && render::RendersAlike(frame, *shownText_)) return false;
      shownText_ = frame;
    }
    // The pixels of a few recoloured entries (a colour cycle) are drawn again;
    // a fade recolours everything.
    recoloured_.clear();
    if (sameMode) {
      for (std::size_t entry = 0; entry < 256; ++entry) {
        if (!std::equal(frame.dac.begin() + entry * 3, frame.dac.begin() + entry * 3 + 3,
                        shownDac_.begin() + entry * 3)) {
          recoloured_.push_back(static_cast<std::uint8_t>(entry));
        }
      }
    }
    const bool comparable = sameMode && recoloured_.size() <= kMostRecolouredRedrawn;
    shownMode_ = frame.mode;
    shownDac_ = frame.dac;
    std::swap(indices_, previous_);
    size_ = render::NativeSize(frame.mode);
    if (graphics) {
      std::swap(indices_, frame.pixels);
    } else {
      indices_.resize(static_cast<std::size_t>(size_.width) *
                      static_cast<std::size_t>(size_.height));
      render::RenderFrame(frame, indices_);
    }
    palette_ = render::DacToRgb8(frame.dac);
    if (!comparable) {
      changed_.clear();
      return true;
    }
    render::ChangedSpans(previous_, indices_, size_.width, recoloured_, changed_);
    return !std::all_of(changed_.begin(), changed_.end(),
                        [](const render::Span& span) { return span.Empty(); });
  }

  // Keys of --key-at go through SDL's event queue like typed ones.
  void PostScriptedKeys(platform::Nanos now) {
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

  void PumpEvents() {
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
          if (const auto key = sdl::PcKeyFor(event.key.keysym.scancode)) {
            keyboard_.KeyUp(*key, codes_);
            Enter();
          }
          break;
        default:
          break;
      }
    }
  }

  void KeyDown(const SDL_KeyboardEvent& event) {
    const HostKeyState state = sdl::KeyStateFrom(event.keysym.mod);
    switch (sdl::HostKeyFor(event.keysym.scancode, state)) {
      case HostKey::kToggleFullscreen:
        if (event.repeat == 0) ToggleFullscreen();
        return;
      case HostKey::kScreenshot:
        if (event.repeat == 0) screenshotWanted_ = true;
        return;
      case HostKey::kNone:
        break;
    }
    if (const auto key = sdl::PcKeyFor(event.keysym.scancode)) {
      keyboard_.KeyDown(*key, state, codes_);
      Enter();
    }
  }

  void Enter() {
    for (const platform::ScanCode code : codes_) input_.Push({WindowInput::Kind::kScanCode, code});
    codes_.clear();
  }

  void ToggleFullscreen() {
    fullscreen_.Set(!fullscreen_.On());
    redraw_ = true;
  }

  void SaveScreenshot() {
    screenshotWanted_ = false;
    try {
      for (const auto& path : sdl::SaveScreenshots(std::filesystem::current_path(), indices_, size_,
                                                   palette_, options_.squarePixels)) {
        std::cerr << "intro: saved screenshot " << path.string() << '\n';
      }
    } catch (const std::exception& e) {
      std::cerr << "intro: no screenshot: " << e.what() << '\n';
    }
  }

  Options options_;
  std::unique_ptr<SdlSession> session_;
  WindowHandle window_;
  std::unique_ptr<sdl::Presenter> presenter_;
  std::unique_ptr<AudioDevice> audio_;
  AudioPacer pacer_;
  AudioPacer::Output pacerOutput_;
  platform::opl::Opl2Chip chip_;
  std::unique_ptr<sdl::Trace> trace_;
  // Between the two threads.
  sdl::FrameMailbox frames_;
  sdl::WindowInputQueue input_;

  // The machine's thread.
  std::unique_ptr<KeyLogWriter> keyLog_;  // --keys-out
  platform::RealClock clock_;
  platform::Machine* machine_ = nullptr;
  std::vector<WindowInput> inputs_;

  // The window's thread. The trace's wall times are its own: the machine's
  // clock gives up time after a hold-up, on the other thread.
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
  platform::DacTable shownDac_{};
  std::optional<platform::VideoFrame> shownText_;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint8_t> previous_;
  std::vector<render::Span> changed_;  // empty: everything to draw
  std::vector<std::uint8_t> recoloured_;

  sdl::FullscreenSwitch fullscreen_;
  bool redraw_ = true;
  bool screenshotWanted_ = false;
};

}  // namespace

std::unique_ptr<Host> MakeSdlHost(const Options& options) {
  auto session = std::make_unique<SdlSession>();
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
  WindowHandle windowHandle(window);
  SDL_SetWindowMinimumSize(window, kMinimumWindow.width, kMinimumWindow.height);
  // Keys are taken by position; no input method should compose text from them.
  SDL_StopTextInput();

  auto audio = std::make_unique<AudioDevice>();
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
