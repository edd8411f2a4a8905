#pragma once

#include <functional>
#include <memory>

#include "hosts/run/options.h"
#include "platform/machine/machine.h"

namespace hosts {

// A host shows, plays and feeds one machine: the SDL window on the real clock,
// or the headless recorder on the virtual clock.
class Host {
 public:
  virtual ~Host() = default;
  virtual platform::Clock& clock() = 0;
  // Connects sinks, the chip and input to a freshly built machine.
  virtual void Attach(platform::Machine& machine) = 0;
  // The run has ended with `exitCode`: write captures. Returns the exit code
  // of the process (a host failure turns it into 1).
  virtual int Finish(platform::Machine& machine, int exitCode) = 0;
};

using Program = std::function<void(platform::Machine&)>;

// Parses the command line, builds the host and the machine, runs the program
// and returns the process's exit code.
int RunHosted(int argc, const char* const* argv, const Program& program);

}  // namespace hosts
