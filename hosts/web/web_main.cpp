// The intro in a web page: the same machine and program as the native build,
// with the page as their host. The page's JavaScript calls main with the
// address's query as its one argument, and the functions below for drawing
// and keys.
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <string>

#include "hosts/web/memory_disk.h"
#include "hosts/web/page_bridge.h"
#include "hosts/web/page_clock.h"
#include "hosts/web/page_host.h"
#include "hosts/web/page_run.h"
#include "intro/intro.h"
#include "platform/devices/opl/opl2_chip.h"
#include "platform/machine/program_start.h"

namespace {

// The host of the page's one machine while that runs; null before and after,
// when the page's calls find nothing to draw or to type into.
hosts::web::PageHost* pageHost = nullptr;

// The page writes a key's KeyboardEvent.code here (at most 31 bytes and a
// NUL), then calls intro_key_down or intro_key_up: plain calls with a number,
// which return at once even while the machine is in a wait, where a call
// through ccall comes back as a Promise.
char keyCode[32] = {};

constexpr int kHostFailure = 1;
constexpr int kUsageError = 2;

// The modifier bits page.js sends with a key.
constexpr int kShiftBit = 1;
constexpr int kCtrlBit = 2;
constexpr int kAltBit = 4;
constexpr int kCapsLockBit = 8;
constexpr int kNumLockBit = 16;

int Run(const hosts::web::PageOptions& options) {
  using namespace hosts::web;
  // The virtual run hashes its sound at the native run's rate; the real one
  // plays at the page's.
  const std::int64_t audioRate =
      options.virtualClock ? kHashedAudioRateHz : std::int64_t{page_start_audio()};
  PageClock pageClock;
  YieldingVirtualClock virtualClock;
  platform::Clock& clock =
      options.virtualClock ? static_cast<platform::Clock&>(virtualClock) : pageClock;
  const auto timeOfDay =
      static_cast<platform::Nanos>(page_time_of_day_ms() * platform::kNanosPerMillisecond);

  MemoryDisk disk;
  platform::opl::Opl2Chip chip;
  PageHost host(options.virtualClock, audioRate);
  platform::Machine machine(clock, PageMachineConfig(options, timeOfDay));
  machine.AttachDisk(&disk);
  machine.AttachTerminal(&std::cout);
  host.Attach(machine, chip);
  SchedulePageKeys(machine, options);
  // The page draws and sends keys only while the machine it reaches is there;
  // the last frame is drawn before it goes.
  struct Published {
    explicit Published(PageHost& h) { pageHost = &h; }
    ~Published() {
      page_show_frame();
      pageHost = nullptr;
    }
  } published(host);

  if (options.virtualClock) page_status("Running on the virtual clock…", 0);
  int code = 0;
  try {
    code = platform::RunProgram(machine, [](platform::Pc& pc) {
      // Its canvas and picture are large: they live on the heap, not the stack.
      auto program = std::make_unique<intro::Intro>(pc);
      program->Run();
    });
  } catch (const platform::MachineStop& stop) {
    page_status((std::string("The run was stopped: ") + stop.what()).c_str(), 1);
    return kHostFailure;
  }
  std::cout.flush();
  if (host.hashes()) {
    machine.FlushAudio();
    page_report(host.hashes()->Json(code).c_str());
  }
  page_status(("The intro has ended (exit code " + std::to_string(code) + ").").c_str(), 0);
  return code;
}

}  // namespace

extern "C" {

// Draws the newest frame for the canvas; 1 when there was a new one.
EMSCRIPTEN_KEEPALIVE int intro_present() { return pageHost && pageHost->Present() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* intro_frame_pixels() {
  return pageHost ? pageHost->Pixels().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int intro_frame_width() { return pageHost ? pageHost->Width() : 0; }
EMSCRIPTEN_KEEPALIVE int intro_frame_height() { return pageHost ? pageHost->Height() : 0; }

EMSCRIPTEN_KEEPALIVE char* intro_key_code() { return keyCode; }

// 1 when the PC has the key and its code was queued for the machine, 0 when
// the key is none of the PC's (the browser may have it).
EMSCRIPTEN_KEEPALIVE int intro_key_down(int modifiers) {
  if (!pageHost) return 0;
  const hosts::HostKeyState state{(modifiers & kShiftBit) != 0, (modifiers & kCtrlBit) != 0,
                                  (modifiers & kAltBit) != 0, (modifiers & kCapsLockBit) != 0,
                                  (modifiers & kNumLockBit) != 0};
  return pageHost->KeyDown(keyCode, state) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void intro_key_up() {
  if (pageHost) pageHost->KeyUp(keyCode);
}
}

int main(int argc, char** argv) {
  const hosts::web::PageOptionsResult parsed =
      hosts::web::ParsePageOptions(argc > 1 ? argv[1] : "");
  if (!parsed.error.empty()) {
    page_status(("This address does not work: " + parsed.error).c_str(), 1);
    return kUsageError;
  }
  try {
    return Run(parsed.options);
  } catch (const std::exception& e) {
    page_status((std::string("The intro failed: ") + e.what()).c_str(), 1);
    return kHostFailure;
  }
}
