#pragma once

#include <string_view>

#include "platform/machine/machine.h"

namespace platform {

// What DOS does before the program's first instruction: the command line the
// user typed stays on the screen, the cursor at the start of the next row,
// and the console service does its start-up.
inline void StartProgram(Machine& machine, std::string_view commandLine = "C:\\>intro") {
  for (char c : commandLine) machine.bios().WriteTeletype(static_cast<std::uint8_t>(c));
  machine.bios().WriteTeletype('\r');
  machine.bios().WriteTeletype('\n');
  machine.console().Startup();
}

}  // namespace platform
