// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string_view>

#include "platform/machine/program_start.h"

namespace hosts::web {

// The run in the page: the address's query (`query`, as page.js hands it to
// main) for the options, the page's host and a disk in memory, then the run
// every host goes through (hosts/run). Returns the exit code; what went wrong
// shows in the page's status line.
int RunPage(std::string_view query, const platform::Program& program);

}  // namespace hosts::web
