// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <sstream>

#include "platform/machine/machine.h"

namespace platform::testing {

// A fresh machine on the virtual clock for every test.
class MachineTest : public ::testing::Test {
 protected:
  explicit MachineTest(MachineConfig config = {}) : machine(clock, std::move(config)) {
    machine.AttachTerminal(&standardOutput);
  }

  std::uint8_t TextChar(int column, int row) {  // 1-based
    return machine.TextMemory()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
  }
  std::uint8_t TextAttr(int column, int row) {
    return machine.TextMemory()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
  }
  std::string RowText(int row, int from = 1, int to = 80) {
    std::string text;
    for (int c = from; c <= to; ++c) text += static_cast<char>(TextChar(c, row));
    return text;
  }

  VirtualClock clock;
  Machine machine;
  // The program's face of the machine, where a test plays the program.
  Pc& pc = machine.pc();
  std::ostringstream standardOutput;
};

}  // namespace platform::testing
