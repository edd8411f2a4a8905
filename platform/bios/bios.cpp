// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/bios/bios.h"

#include <cstring>

#include "platform/bios/bios_data_area.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"

namespace platform {

// Construction only keeps the references. PowerOn then fills the data area, sets the video mode
// and hooks the keyboard and timer.
Bios::Bios(Bus& bus, Timeline& timeline, Pit& pit, Keyboard& keyboard)
    : bus_(bus), timeline_(timeline), pit_(pit), keyboard_(keyboard) {}

void Bios::PowerOn(std::uint32_t ticksSinceMidnight) {
  const auto bda = bus_.BiosData();
  using memory::SetWordAt;
  // Head equal to tail means an empty ring. The ring runs from 1Eh up to 3Eh, 32 bytes or 16
  // two-byte entries.
  SetWordAt(bda, memory::kBdaKeyboardHead, memory::kBdaKeyboardRingStart);
  SetWordAt(bda, memory::kBdaKeyboardTail, memory::kBdaKeyboardRingStart);
  SetWordAt(bda, memory::kBdaKeyboardBufferStart, memory::kBdaKeyboardRingStart);
  SetWordAt(bda, memory::kBdaKeyboardBufferEnd, memory::kBdaKeyboardRingEnd);
  SetWordAt(bda, memory::kBdaCrtcBase, ports::kCrtcIndex);
  bda[memory::kBdaKeyboardFlags3] = memory::kFlags3EnhancedKeyboard;
  std::memcpy(&bda[memory::kBdaTickCount], &ticksSinceMidnight, 4);

  SetVideoMode(0x03);
  // The handlers go in last, once the data area is set up. Both capture `this`, so the object must
  // stay in place while they can be called.
  keyboard_.Connect([this] { OnKeyboardInterrupt(); });
  pit_.Start([this] { OnTimerInterrupt(); });
}

// Goes over the bus, so interrupt handlers use memory::WordAt instead.
std::uint16_t Bios::Word(std::uint16_t offset) {
  return bus_.ReadWord(memory::kBiosDataSegment, offset);
}

void Bios::SetWord(std::uint16_t offset, std::uint16_t value) {
  bus_.WriteWord(memory::kBiosDataSegment, offset, value);
}

}  // namespace platform
