// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <utility>

#include "platform/machine/machine.h"
#include "screen/screen_utilities.h"
#include "tests/support/timeline_access.h"

namespace screen {

inline void PrintTo(const DacColour& c, std::ostream* out) {
  *out << '(' << int{c.red} << ", " << int{c.green} << ", " << int{c.blue} << ')';
}

}  // namespace screen

namespace screen::testing {

using platform::Nanos;

// A fresh machine on the virtual clock and fresh screen utilities on it for
// every test.
class ScreenTest : public ::testing::Test {
 protected:
  explicit ScreenTest(platform::MachineConfig config = {})
      : machine(clock, std::move(config)), screen(machine.pc()) {
    machine.AttachTerminal(&standardOutput);
  }

  // Cells of the text screen, 1-based.
  std::uint8_t CharAt(int column, int row) {
    return machine.TextMemory()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
  }
  std::uint8_t AttrAt(int column, int row) {
    return machine.TextMemory()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
  }

  // DAC entry as the hardware holds it.
  DacColour DacAt(int index) const {
    const auto& table = machine.dac().Table();
    const auto at = static_cast<std::size_t>(index) * 3;
    return DacColour{table[at], table[at + 1], table[at + 2]};
  }

  // Runs `look` on the machine's timeline at `at`: it sees the machine as it
  // stands while the routine under test waits across that moment.
  void At(Nanos at, std::function<void()> look) {
    platform::testing::TimelineAccess::Schedule(machine, at,
                                                [look = std::move(look)](Nanos) { look(); });
  }

  platform::VirtualClock clock;
  platform::Machine machine;
  ScreenUtilities screen;
  // The program's face of the machine, where a test plays the program.
  platform::Pc& pc = machine.pc();
  std::ostringstream standardOutput;
};

// Text attribute for a text colour on black, by the console's own rule.
inline std::uint8_t AttributeOf(int colour) {
  platform::VirtualClock clock;
  platform::Machine machine(clock, {});
  machine.pc().console().TextColor(0x07);
  machine.pc().console().TextColor(colour);
  return machine.pc().console().TextAttr();
}

}  // namespace screen::testing
