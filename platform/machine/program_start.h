#pragma once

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

}  // namespace platform
