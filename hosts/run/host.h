#pragma once

#include <functional>
#include <memory>

#include "hosts/run/options.h"
#include "platform/machine/program_start.h"

namespace hosts {

// A host shows, plays and feeds one machine: the SDL window on the real clock,
// or the headless recorder on the virtual clock.
class Host {
 public:
  virtual ~Host() = default;
  virtual platform::Clock& clock() = 0;
  // Connects sinks, the chip and input to a freshly built machine.
  virtual void Attach(platform::Machine& machine) = 0;
  // Runs the machine to the end of the run (`runMachine`) and gives its exit
  // code. The machine runs on the calling thread unless the host needs that
  // thread for itself: the window keeps it for the display, which then never
  // holds up the machine or its sound. What `runMachine` throws comes through.
  virtual int Run(const std::function<int()>& runMachine) { return runMachine(); }
  // The run has ended with `exitCode`: write captures. Returns the exit code
  // of the process (a host failure turns it into 1).
  virtual int Finish(platform::Machine& machine, int exitCode) = 0;
};

// Parses the command line, builds the host and the machine, runs the program
// on the machine's PC and returns the process's exit code.
int RunHosted(int argc, const char* const* argv, const platform::Program& program);

}  // namespace hosts
