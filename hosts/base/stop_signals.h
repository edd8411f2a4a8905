// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <csignal>

namespace hosts {

// The signals that stop the program and its tools: Ctrl+C, a kill, a hang-up.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// `handler` takes the stop signals. Without SA_RESTART, so that a signal also
// ends whatever call the process waits in. A hang-up ignored when the program
// starts stays ignored: that is what nohup asked for. (A shell ignores Ctrl+C
// for its background jobs, but a signal sent to one by its number is still
// meant.)
void InstallStopHandlers(void (*handler)(int));

}  // namespace hosts
