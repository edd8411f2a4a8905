#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/time/clock.h"
#include "platform/libraries/runtime/console.h"
#include "platform/devices/opl/opl_chip.h"
#include "platform/devices/vga/frame.h"
#include "platform/devices/ports.h"
#include "platform/libraries/runtime/runtime.h"
#include "platform/time/scheduler.h"
#include "platform/devices/vga/vga.h"

namespace platform {

// Ends a run that can never finish by itself: a wait that no scheduled event
// will end, or the host's bound on machine time. Not a program exit.
class MachineStop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The host was told to stop (window closed, Ctrl+C): the run ends with `code`.
struct HostInterrupt {
  int code;
};

struct MachineConfig {
  // Seconds since midnight at switch-on: the BIOS tick count and the random
  // seed of the time of day come from it.
  Nanos timeOfDayAtStart = 0;
  // When set, the run time's random generator is seeded with this value.
  bool fixedSeed = false;
  std::uint32_t seed = 0;
  // A headless run ends with a diagnostic when machine time passes this.
  Nanos timeLimit = 0;  // 0: no limit
  // Where relative file names are resolved: the program's current directory.
  std::string currentDirectory = ".";
  // Bytes the heap can hand out in all.
  std::size_t heapBytes = 400 * 1024;
};

// The PC the intro was made for: memory windows, the port bus, the BIOS, the
// console and the run time, on one timeline of events.
class Machine {
 public:
  Machine(Clock& clock, MachineConfig config);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  // Port bus.
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);

  // Memory reached by segment and offset, as the program addresses it.
  std::uint8_t ReadByte(std::uint16_t segment, std::uint16_t offset);
  std::uint16_t ReadWord(std::uint16_t segment, std::uint16_t offset);
  void WriteByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  void WriteWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
  // Whole windows for block copies: A000:0000 (64 KiB) and B800:0000 (32 KiB).
  std::span<std::uint8_t> GraphicsMemory() { return graphicsMemory_; }
  std::span<std::uint8_t> TextMemory() { return textMemory_; }
  std::span<std::uint8_t> BiosData() { return biosData_; }

  Bios& bios() { return bios_; }
  Console& console() { return console_; }
  Runtime& runtime() { return runtime_; }

  // Time.
  Nanos Now() const { return now_; }
  bool UsesVirtualClock() const { return clock_.IsVirtual(); }
  // Runs every event up to t, then stands at t. The program's waits end here.
  void AdvanceTo(Nanos t);
  void Schedule(Nanos at, Scheduler::Action action);

  // The user timer-tick hook (interrupt 1Ch), called after the BIOS tick
  // handler on every tick. Returns the hook that was installed before.
  using TickHook = std::function<void()>;
  TickHook ExchangeUserTickHook(TickHook hook);

  // Keys, as the keyboard interrupt enters them: scan code and character code.
  void EnterKeystroke(std::uint8_t scanCode, std::uint8_t character);
  void ScheduleKeystroke(Nanos at, std::uint8_t scanCode, std::uint8_t character);
  void PressCtrlBreak();
  // The host asks the run to end at the next platform operation.
  void RequestStop(int exitCode);
  // A flag that a signal handler may set to an exit code (Ctrl+C: 130); the
  // machine looks at it at every operation and ends the run when it is set.
  void WatchStopFlag(const std::atomic<int>* flag) { stopFlag_ = flag; }

  // Attachments of the host.
  void AttachFrameSink(FrameSink* sink) { frameSink_ = sink; }
  void AttachChip(OplChip* chip) { chip_ = chip; }
  void AttachPortObserver(PortObserver* observer) { portObserver_ = observer; }
  // Audio is rendered and handed over every `periodNs` of machine time, or
  // with kAudioWithFrames just before every frame and at every mode set
  // (where the frames begin again), so that it needs no wake-ups of its own.
  static constexpr Nanos kAudioWithFrames = 0;
  void AttachAudioSink(AudioSink* sink, Nanos periodNs);
  // Renders what is still pending, up to now (the end of a recording).
  void FlushAudio();

  // Device state, read by the hosts and by tests.
  VideoMode Mode() const { return mode_; }
  const Dac& dac() const { return dac_; }
  std::uint8_t CrtcRegister(std::uint8_t index) const { return crtc_[index & 0x1F]; }
  const DisplayTiming& timing() const { return timing_; }
  const MachineConfig& config() const { return config_; }

  // Called by every service before it acts: delivers what is due on a real
  // clock and ends a repeated poll.
  void BeginOperation();
  // A read of a value that changes by itself. Read again as the very next
  // operation with the same result, it is a poll: time first moves on to the
  // next change of the value, so polling loops cost nothing and land on edges.
  // `waitsFor`, when given, says which results a loop can be waiting to see
  // change (a key test waits while no key is there, never while one is).
  template <typename Read>
  auto PolledRead(std::uint32_t source, Read read, std::function<Nanos()> nextChange = {},
                  bool (*waitsFor)(std::uint32_t) = nullptr);

  // BIOS internals shared with the services.
  void SetVideoMode(VideoMode mode);
  void SetCrtcRegister(std::uint8_t index, std::uint8_t value);
  void LoadDac(const DacTable& table) { dac_.Load(table); }

 private:
  std::uint8_t ReadPort(std::uint16_t port);
  void ScheduleTick(std::int64_t n);
  void OnTick();
  void ScheduleFrame(std::uint64_t generation, std::int64_t n);
  void LatchRowScanBeforeWrite();
  void OnScanOutEnd(Nanos at);
  void ScheduleAudio(Nanos at);
  void RunDueEventsUpTo(Nanos t);
  void RunNextEvent();
  void WaitForClock(Nanos t);
  void AdvanceToNextEvent();
  void CheckStopRequest();
  void FlushAudioUntil(Nanos until);
  std::uint8_t* Locate(std::uint16_t segment, std::uint16_t offset, std::size_t width);

  Clock& clock_;
  MachineConfig config_;
  Scheduler scheduler_;
  Nanos now_ = 0;

  std::vector<std::uint8_t> biosData_;
  std::vector<std::uint8_t> graphicsMemory_;
  std::vector<std::uint8_t> textMemory_;

  VideoMode mode_ = VideoMode::kText80x25;
  Dac dac_;
  std::array<std::uint8_t, 32> crtc_{};
  std::uint8_t crtcIndex_ = 0;
  DisplayTiming timing_;
  std::uint64_t displayGeneration_ = 0;
  std::uint64_t framesShown_ = 0;
  std::uint8_t latchedRowScan_ = 0;
  Nanos rowScanLatchAt_ = 0;  // the start of the frame scanned out next
  bool rowScanLatched_ = false;
  // Reused for every frame handed over, so a frame costs no allocation.
  VideoFrame frame_;

  Nanos nextTickAt_ = 0;
  TickHook userTickHook_;
  FrameSink* frameSink_ = nullptr;
  OplChip* chip_ = nullptr;
  PortObserver* portObserver_ = nullptr;
  AudioSink* audioSink_ = nullptr;
  Nanos audioPeriodNs_ = 0;
  bool audioScheduled_ = false;
  std::vector<std::int16_t> audioBuffer_;

  bool delivering_ = false;
  const std::atomic<int>* stopFlag_ = nullptr;
  bool stopRequested_ = false;
  int stopCode_ = 0;

  struct LastRead {
    bool valid = false;
    std::uint32_t source = 0;
    std::uint32_t value = 0;
  } lastRead_;

  Bios bios_;
  Console console_;
  Runtime runtime_;
};

// Sources of reads that change by themselves.
namespace poll {
inline constexpr std::uint32_t kPort = 0x10000;        // + port number
inline constexpr std::uint32_t kMemory = 0x20000;      // + BIOS data offset
inline constexpr std::uint32_t kKeyboardStatus = 0x30000;
}  // namespace poll

template <typename Read>
auto Machine::PolledRead(std::uint32_t source, Read read, std::function<Nanos()> nextChange,
                         bool (*waitsFor)(std::uint32_t)) {
  const LastRead previous = lastRead_;
  BeginOperation();
  auto value = read();
  const auto asWord = static_cast<std::uint32_t>(value);
  if (previous.valid && previous.source == source && previous.value == asWord &&
      (waitsFor == nullptr || waitsFor(asWord))) {
    while (static_cast<std::uint32_t>(value) == asWord) {
      if (nextChange) {
        AdvanceTo(nextChange());
      } else {
        AdvanceToNextEvent();
      }
      value = read();
    }
  }
  lastRead_ = LastRead{true, source, static_cast<std::uint32_t>(value)};
  return value;
}

}  // namespace platform
