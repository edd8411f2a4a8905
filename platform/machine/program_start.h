// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string_view>

#include "platform/machine/machine.h"

namespace platform {

// What happens before the program's first instruction: DOS's prompt and the
// command line the user typed stay on the screen, the cursor at the start of
// the next row, and the run time's console does its start-up.
inline void StartProgram(Pc& pc, std::string_view commandLine = "C:\\>intro") {
  for (char c : commandLine) pc.bios().WriteTeletype(static_cast<std::uint8_t>(c));
  pc.bios().WriteTeletype('\r');
  pc.bios().WriteTeletype('\n');
  pc.console().Startup();
}

// The program, given the PC it runs on.
using Program = std::function<void(Pc&)>;

// Starts the program on the machine's PC, runs it to its exit and gives its
// exit code: the one it terminated with, or 0 when it returned. A stop of the
// machine (MachineStop) or of the host (HostInterrupt) goes on to the caller.
inline int RunProgram(Machine& machine, const Program& program) {
  try {
    StartProgram(machine.pc());
    program(machine.pc());
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return 0;
}

}  // namespace platform
