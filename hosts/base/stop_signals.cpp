// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/base/stop_signals.h"

namespace hosts {

// Puts one handler on each of kStopSignals. For SIGHUP it first reads the current action without
// changing it, so that an inherited ignore is kept.
void InstallStopHandlers(void (*handler)(int)) {
  for (const int signal : kStopSignals) {
    struct sigaction previous {};
    if (signal == SIGHUP && sigaction(signal, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace hosts
