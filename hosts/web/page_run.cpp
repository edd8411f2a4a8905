// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/page_run.h"

#include <exception>
#include <iostream>
#include <string>

#include "hosts/run/run.h"
#include "hosts/web/memory_disk.h"
#include "hosts/web/page_bridge.h"
#include "hosts/web/page_host.h"
#include "hosts/web/page_options.h"

namespace hosts::web {

// Parses the query before building anything, so a bad address returns kUsageError with no host or
// disk made. Host, disk and run share one try block: a std::exception from any of them becomes a
// status line and kHostFailure.
int RunPage(std::string_view query, const platform::Program& program) {
  const PageOptionsResult parsed = ParsePageOptions(query);
  if (!parsed.error.empty()) {
    page_status(("This address does not work: " + parsed.error).c_str(), 1);
    return kUsageError;
  }
  try {
    PageHost host(parsed.options.virtualClock);
    MemoryDisk disk;
    return Run(host, parsed.options.run, program, {.disk = disk, .terminal = std::cout});
  } catch (const std::exception& e) {
    page_status((std::string("The intro failed: ") + e.what()).c_str(), 1);
    return kHostFailure;
  }
}

}  // namespace hosts::web
