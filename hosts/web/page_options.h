// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "hosts/run/run.h"

namespace hosts::web {

// What the page's address asks for, e.g. "?clock=virtual&seed=1&keyAt=8":
// the page's clock, and the run as every host runs it (seed, keyAt as the
// space bar, maxTime as the bound on machine time).
struct PageOptions {
  // The virtual clock runs the machine as fast as the page can, and the page
  // reports the hashes of what it showed and played.
  bool virtualClock = false;
  RunConfig run;
};

struct PageOptionsResult {
  PageOptions options;
  std::string error;  // empty when the address is good
};

// Parses the query part of the address (with or without its '?'). A parameter
// it does not know, or a bad value, gives an error that names it.
PageOptionsResult ParsePageOptions(std::string_view query);

}  // namespace hosts::web
