// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "hosts/base/host.h"
#include "hosts/keylog/key_log.h"
#include "platform/dos/file_system.h"
#include "platform/machine/machine.h"
#include "platform/machine/program_start.h"

namespace hosts {

// What a run asks of the machine, whichever host runs it: the command line's
// options and the page's address both come down to this.
struct RunConfig {
  // The random seed, instead of the one the time of day gives.
  std::optional<std::uint32_t> seed;
  // The time of day's seed is fixed at the start, so that a key log written
  // during the run can name it.
  bool logsKeys = false;
  // The space bar at these machine times.
  std::vector<double> spaceAtSeconds;
  // The keys of a key log, at the machine times they reached the BIOS.
  std::vector<LoggedKey> loggedKeys;
  // A run on the virtual clock ends with a diagnostic past this much machine
  // time; one on the real clock has no bound.
  double maxSeconds = 600.0;
};

// The machine a run asks for, switched on at `localTimeOfDay`. A run on the
// virtual clock with a fixed seed is repeatable to the byte: its clock starts
// at midnight.
platform::MachineConfig MachineConfigOf(const RunConfig& config, bool virtualClock,
                                        platform::Nanos localTimeOfDay);

// The seed the run time takes from the time of day, packed as DOS's clock
// service hands it over (hours, minutes, seconds, hundredths).
std::uint32_t SeedOfTheTimeOfDay(platform::Nanos timeOfDay);

// What the run lends the machine besides the host.
struct RunSurroundings {
  platform::FileSystem& disk;
  // Where DOS's standard output goes besides the text screen.
  std::ostream& terminal;
  // A flag a signal handler may set to an exit code; null for none.
  const std::atomic<int>* stopFlag = nullptr;
  // First thing on the thread that runs the machine.
  std::function<void()> onMachineThread = {};
  // The host, the stop flag or the machine (its bound, a poll that never
  // waits) cut the run short: what the run made goes.
  std::function<void()> onInterrupt = {};
};

// The exit code of a run the host or the machine could not carry on, and of
// one asked for by a command line or an address that does not work.
inline constexpr int kHostFailure = 1;
inline constexpr int kUsageError = 2;

// The one way a program runs, on any host: builds the machine that `config`
// asks for on the host's clock, lends it the surroundings, lets the host
// attach, puts the configuration's keys on the timeline, runs the program on
// the machine's PC to its end and lets the host finish. Returns the process's
// exit code: the program's, the interrupt's, or kHostFailure when the machine
// stopped the run.
int Run(Host& host, const RunConfig& config, const platform::Program& program,
        const RunSurroundings& surroundings);

}  // namespace hosts
