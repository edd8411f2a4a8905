// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "platform/bios/bios.h"
#include "platform/devices/bus.h"
#include "platform/devices/timer/pit.h"
#include "platform/devices/vga/vga.h"
#include "platform/dos/dos.h"
#include "platform/libraries/runtime/console.h"
#include "platform/libraries/runtime/runtime.h"
#include "platform/time/timeline.h"

namespace platform {

// The sources that change by themselves, which a polling loop may wait on.
enum class PolledSource {
  kTickWord,       // 0040:006Ch, at every timer tick
  kKeyboardRing,   // 0040:001Ah-003Dh, when a key arrives
  kInputStatus,    // port 3DAh bit 3, at the edges of the vertical retrace
  kDisplayEnable,  // port 3DAh bit 0, at the edges of every line's display
};

// The PC as the program met it: ports and memory, the BIOS, DOS, the run-time
// library and its console, and the user timer-tick hook. Nothing here reaches
// the outside world: the frames, the sound, the keys, the disk and the clock
// are the host's, on the `Machine` that holds this PC and hands it to the
// program.
class Pc {
 public:
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // Ports and memory by segment and offset, through the bus.
  std::uint8_t In(std::uint16_t port) { return bus_.In(port); }
  void Out(std::uint16_t port, std::uint8_t value) { bus_.Out(port, value); }
  std::uint8_t ReadByte(std::uint16_t segment, std::uint16_t offset) {
    return bus_.ReadByte(segment, offset);
  }
  std::uint16_t ReadWord(std::uint16_t segment, std::uint16_t offset) {
    return bus_.ReadWord(segment, offset);
  }
  void WriteByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    bus_.WriteByte(segment, offset, value);
  }
  void WriteWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    bus_.WriteWord(segment, offset, value);
  }
  // `size` bytes of memory from an address, for a block copy.
  std::span<std::uint8_t> Memory(std::uint16_t segment, std::uint16_t offset, std::size_t size) {
    return bus_.Block(segment, offset, size);
  }

  // The wait of a polling loop: time moves on to the next change of `source`.
  // A loop that reads a source, and waits here until it reads what it waits
  // for, costs no CPU and ends exactly on the change.
  void AwaitChange(PolledSource source);

  Bios& bios() { return bios_; }
  Dos& dos() { return dos_; }
  Runtime& runtime() { return runtime_; }
  Console& console() { return console_; }

  using TickHook = Bios::TickHook;
  TickHook ExchangeUserTickHook(TickHook hook) {
    return bios_.ExchangeUserTickHook(std::move(hook));
  }

 private:
  // Only the machine builds its PC, over parts it owns.
  friend class Machine;
  struct Parts {
    Timeline& timeline;
    Pit& pit;
    Vga& vga;
    Bus& bus;
    Bios& bios;
    Dos& dos;
    Runtime& runtime;
    Console& console;
  };
  explicit Pc(const Parts& parts)
      : timeline_(parts.timeline),
        pit_(parts.pit),
        vga_(parts.vga),
        bus_(parts.bus),
        bios_(parts.bios),
        dos_(parts.dos),
        runtime_(parts.runtime),
        console_(parts.console) {}

  Timeline& timeline_;
  Pit& pit_;
  Vga& vga_;
  Bus& bus_;
  Bios& bios_;
  Dos& dos_;
  Runtime& runtime_;
  Console& console_;
};

}  // namespace platform
