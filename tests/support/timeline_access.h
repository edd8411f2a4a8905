// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <utility>

#include "platform/machine/machine.h"

namespace platform::testing {

// A look placed on the machine's timeline: it runs at machine time `at` and
// sees the machine as it stands while the code under test waits across that
// moment. Neither face of the machine offers this; only tests need it.
struct TimelineAccess {
  static void Schedule(Machine& machine, Nanos at, Scheduler::Action look) {
    machine.timeline_.Schedule(at, std::move(look));
  }
};

}  // namespace platform::testing
