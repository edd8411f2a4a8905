#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hosts::web {

// What the page's address asks for, e.g. "?clock=virtual&seed=1&keyAt=8".
struct PageOptions {
  // The virtual clock runs the machine as fast as the page can, and the page
  // reports the hashes of what it showed and played.
  bool virtualClock = false;
  std::optional<std::uint32_t> seed;
  std::vector<double> keyAtSeconds;  // Space at these machine times
  double maxSeconds = 600.0;         // virtual clock: bound on machine time
};

struct PageOptionsResult {
  PageOptions options;
  std::string error;  // empty when the address is good
};

// Parses the query part of the address (with or without its '?'). A parameter
// it does not know, or a bad value, gives an error that names it.
PageOptionsResult ParsePageOptions(std::string_view query);

}  // namespace hosts::web
