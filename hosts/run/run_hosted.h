// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/machine/program_start.h"

namespace hosts {

// The run from the command line: parses it, builds the window or the headless
// host, lends the machine the directory of --dir and the terminal, runs the
// program on the machine's PC and returns the process's exit code.
int RunHosted(int argc, const char* const* argv, const platform::Program& program);

}  // namespace hosts
