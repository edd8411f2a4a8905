// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string_view>

#include "platform/machine/machine.h"

namespace platform {

// DOS's prompt: its command interpreter writes it through the BIOS before
// each command it takes.
inline constexpr std::string_view kDosPrompt = "C:\\>";

// What happens before the program's first instruction: DOS's prompt and the
// command line the user typed stay on the screen, the cursor at the start of
// the next row, and the run time's console does its start-up.
inline void StartProgram(Pc& pc, std::string_view command = "intro") {
  for (char c : kDosPrompt) pc.bios().WriteTeletype(static_cast<std::uint8_t>(c));
  for (char c : command) pc.bios().WriteTeletype(static_cast<std::uint8_t>(c));
  pc.bios().WriteTeletype('\r');
  pc.bios().WriteTeletype('\n');
  pc.console().Startup();
}

// What happens after the program's last instruction: DOS's command
// interpreter takes the screen as the program left it, ends the line and
// writes its prompt, and waits there for the next command. It changes
// nothing else: the cursor keeps the shape the program gave it, shown and
// blinking after the credits, still hidden after a fatal error that came
// before them.
inline void ReturnToDos(Machine& machine) {
  Bios& bios = machine.pc().bios();
  bios.WriteTeletype('\r');
  bios.WriteTeletype('\n');
  for (char c : kDosPrompt) bios.WriteTeletype(static_cast<std::uint8_t>(c));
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
