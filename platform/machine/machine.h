// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/devices/bus.h"
#include "platform/devices/keyboard/keyboard.h"
#include "platform/devices/opl/opl_chip.h"
#include "platform/devices/opl/opl_socket.h"
#include "platform/devices/sound_card/output_stage.h"
#include "platform/devices/timer/pit.h"
#include "platform/devices/vga/vga.h"
#include "platform/dos/dos.h"
#include "platform/libraries/runtime/console.h"
#include "platform/libraries/runtime/runtime.h"
#include "platform/machine/pc.h"
#include "platform/time/clock.h"
#include "platform/time/timeline.h"

namespace platform {

namespace testing {
struct TimelineAccess;
}  // namespace testing

struct MachineConfig {
  // Seconds since midnight at switch-on: the BIOS tick count and the random
  // seed of the time of day come from it.
  Nanos timeOfDayAtStart = 0;
  // When set, the run time's random generator is seeded with this value.
  bool fixedSeed = false;
  std::uint32_t seed = 0;
  // A headless run ends with a diagnostic when machine time passes this.
  Nanos timeLimit = 0;  // 0: no limit
  // Bytes the heap can hand out in all.
  std::size_t heapBytes = 400 * 1024;
};

// The PC the intro was made for, put together: the devices on their bus, the
// BIOS over them, DOS over the BIOS, and the program's run-time library, on
// one timeline. It has two faces: the program gets `pc()`, the PC as it met
// it; the host has the calls here, which attach what the PC asks of the
// outside world, give it keys and stops, and look on without an access.
class Machine final : private ScanOutListener {
 public:
  Machine(Clock& clock, MachineConfig config);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The program's face, which the run hands to the program.
  Pc& pc() { return pc_; }

  // --- Time -----------------------------------------------------------------

  Nanos Now() const { return timeline_.Now(); }
  bool UsesVirtualClock() const { return timeline_.UsesVirtualClock(); }
  // Runs every event up to t, then stands at t.
  void AdvanceTo(Nanos t) { timeline_.AdvanceTo(t); }

  // --- Keys and stops -------------------------------------------------------

  // Keys, as the keyboard sends them: a make or break code, now or at a
  // machine time. The BIOS makes of them what the PC does.
  void EnterScanCode(ScanCode code) { keyboard_.Send(code); }
  void ScheduleScanCode(Nanos at, ScanCode code) { keyboard_.SendAt(at, code); }
  // A key pressed and let go at `at`: a script's keystroke.
  void ScheduleKeyPress(Nanos at, ScanCode key) {
    keyboard_.SendAt(at, key.Make());
    keyboard_.SendAt(at, key.Break());
  }
  // A keystroke put in the ring at a machine time by the BIOS's store
  // service (interrupt 16h, AH=05h), as a program would: for keys known only
  // by what they made, such as the key logs written before scan codes.
  void ScheduleStoredKeystroke(Nanos at, Keystroke key) {
    timeline_.Schedule(at, [this, key](Nanos) { bios_.StoreKeystroke(key); });
  }
  // The host asks the run to end at the next access to the machine.
  void RequestStop(int exitCode) { timeline_.RequestStop(exitCode); }
  // A flag that a signal handler may set to an exit code (Ctrl+C: 130); the
  // machine looks at it at every access and ends the run when it is set.
  void WatchStopFlag(const std::atomic<int>* flag) { timeline_.WatchStopFlag(flag); }

  // --- Attachments ----------------------------------------------------------

  void AttachFrameSink(FrameSink* sink) { frameSink_ = sink; }
  void AttachChip(OplChip* chip);
  void AttachPortObserver(PortObserver* observer) { bus_.AttachPortObserver(observer); }
  void AttachDisk(FileSystem* disk) { dos_.AttachDisk(disk); }
  // Where DOS's standard output goes besides the text screen: the terminal of
  // whoever started the run.
  void AttachTerminal(std::ostream* terminal) { dos_.SetHostTerminal(terminal); }
  // The chip's sound reaches the sink through the sound card's output stage,
  // at `rateHz`. It is rendered and handed over every `periodNs` of machine
  // time, or with kAudioWithFrames just before every frame and at every mode
  // set (where the frames begin again), so that it needs no wake-ups of its
  // own. Without a sink the chip is never asked for sound.
  static constexpr Nanos kAudioWithFrames = 0;
  void AttachAudioSink(AudioSink* sink, std::int64_t rateHz, Nanos periodNs);
  // The real-time host's pacing: from the next hand-over on, each stretch of
  // machine time comes out as `stretch` times its samples
  // (sound_card::OutputStage::SetStretch). Needs a chip and a sink attached.
  void SetAudioStretch(double stretch);
  // Renders what is still pending, up to now (the end of a recording).
  void FlushAudio() { FlushAudioUntil(Now()); }

  // --- Looking on -----------------------------------------------------------

  // Device state, for captures and checks, without an access: reading it lets
  // no time pass and changes nothing.
  VideoMode Mode() const { return vga_.Mode(); }
  const Dac& dac() const { return vga_.dac(); }
  std::uint8_t CrtcRegister(std::uint8_t index) const { return vga_.CrtcRegister(index); }
  const DisplayTiming& timing() const { return vga_.timing(); }
  const MachineConfig& config() const { return config_; }
  std::span<const std::uint8_t> GraphicsMemory() { return vga_.GraphicsWindow(); }
  std::span<const std::uint8_t> TextMemory() { return vga_.TextWindow(); }
  std::span<const std::uint8_t> BiosData() { return bus_.BiosData(); }

 private:
  // Tests place their own looks on the timeline (tests/support).
  friend struct testing::TimelineAccess;

  void OnModeSet(Nanos at) override;
  void OnScanOutEnd(Nanos at) override;
  void ScheduleAudio(Nanos at);
  void FlushAudioUntil(Nanos until);
  // The output stage exists while both a chip and a sink are attached.
  void ConnectAudio();

  MachineConfig config_;
  Timeline timeline_;
  Vga vga_;
  Pit pit_;
  Keyboard keyboard_;
  OplSocket oplSocket_;
  Bus bus_;
  Bios bios_;
  Dos dos_;
  Runtime runtime_;
  Console console_;
  Pc pc_;

  FrameSink* frameSink_ = nullptr;
  // Reused for every frame handed over, so a frame costs no allocation.
  VideoFrame frame_;
  OplChip* chip_ = nullptr;
  AudioSink* audioSink_ = nullptr;
  std::int64_t audioRateHz_ = 0;
  std::optional<sound_card::OutputStage> audioOut_;
  Nanos audioPeriodNs_ = kAudioWithFrames;
  bool audioScheduled_ = false;
  std::vector<std::int16_t> audioBuffer_;
};

}  // namespace platform
