// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <iostream>
#include <string>

#include "platform/machine/machine.h"

namespace hosts {

// How a run came to its end.
enum class RunEnding {
  // The program ended by itself; the exit code is its own.
  kProgramEnded,
  // The host asked for the end (the window was closed, a recording failed).
  kHostStopped,
  // A stop signal (Ctrl+C, a kill, a hang-up) cut the run short.
  kStopSignal,
  // The machine ended a run that could not go on: the bound on machine time,
  // a poll that never waits.
  kMachineStopped,
};

struct RunEnd {
  int exitCode = 0;
  RunEnding how = RunEnding::kProgramEnded;
};

// A host shows, plays and feeds one machine: the SDL window on the real clock,
// the headless recorder on the virtual clock, or the web page on either. It
// sees the machine's host face only; the run (hosts/run) builds the machine
// and hands the program its PC.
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
  // The machine stopped the run (a poll that never waits, a time limit):
  // `why` says what it saw. Called on the machine's thread, before Finish.
  virtual void ReportStop(const std::string& why) { std::cerr << "intro: " << why << '\n'; }
  // How long the machine runs on after the program has ended, to show what
  // the PC shows then: the screen the program left, DOS's prompt below it
  // and the cursor blinking. The run's bound still ends it. 0, the run ends
  // with the program: a window goes away when its program has ended.
  virtual platform::Nanos TimeShownAfterTheEnd() const { return 0; }
  // The run has ended as `end` says: write captures, or drop what the run
  // could not complete. Returns the exit code of the process (a host
  // failure turns it into 1).
  virtual int Finish(platform::Machine& machine, const RunEnd& end) = 0;
};

// What a recording and the page show of the screen left behind, in machine
// time.
inline constexpr platform::Nanos kScreenLeftBehindNs = 2 * platform::kNanosPerSecond;

}  // namespace hosts
