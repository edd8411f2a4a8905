// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "platform/devices/vga/dac.h"

namespace platform {

// What a BIOS mode set writes into the VGA's registers, as the VGA BIOS's
// parameter tables hold it.
struct VgaModeRegisters {
  std::uint8_t miscOutput;
  std::array<std::uint8_t, 5> sequencer;
  std::array<std::uint8_t, 25> crtc;
  std::array<std::uint8_t, 9> graphics;
};

const VgaModeRegisters& ModeRegisters(VideoMode mode);

// The colour table the BIOS loads into the DAC with a mode set.
DacTable DefaultDac(VideoMode mode);

}  // namespace platform
