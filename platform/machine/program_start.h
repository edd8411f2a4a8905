#pragma once

#include <functional>
#include <string_view>

#include "platform/machine/machine.h"

namespace platform {

// What happens before the program's first instruction: DOS's prompt and the
// command line the user typed stay on the screen, the cursor at the start of
// the next row, and the run time's console does its start-up.
inline void StartProgram(Machine& machine, std::string_view commandLine = "C:\\>intro") {
  for (char c : commandLine) machine.bios().WriteTeletype(static_cast<std::uint8_t>(c));
  machine.bios().WriteTeletype('\r');
  machine.bios().WriteTeletype('\n');
  machine.console().Startup();
}

// Starts the program, runs it to its exit and gives its exit code: the one it
// terminated with, or 0 when it returned. A stop of the machine (MachineStop)
// or of the host (HostInterrupt) goes on to the caller.
inline int RunProgram(Machine& machine, const std::function<void()>& program) {
  try {
    StartProgram(machine);
    program();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return 0;
}

}  // namespace platform
