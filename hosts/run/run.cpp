// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/run/run.h"

#include <cmath>
#include <ctime>

namespace hosts {
namespace {

// To the nearest nanosecond: a time given in decimals is that time exactly.
platform::Nanos Seconds(double seconds) {
  return std::llround(seconds * platform::kNanosPerSecond);
}

platform::Nanos LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return ((static_cast<platform::Nanos>(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) *
             platform::kNanosPerSecond +
         now.tv_nsec;
}

void ScheduleKeys(platform::Machine& machine, const RunConfig& config) {
  namespace keys = platform::keys;
  for (const double seconds : config.spaceAtSeconds) {
    machine.ScheduleKeyPress(Seconds(seconds), keys::kSpace);
  }
  for (const LoggedKey& logged : config.loggedKeys) {
    switch (logged.kind) {
      case LoggedKey::Kind::kScanCode:
        machine.ScheduleScanCode(logged.at, logged.code);
        break;
      case LoggedKey::Kind::kKeystroke:
        machine.ScheduleStoredKeystroke(logged.at, logged.keystroke);
        break;
      case LoggedKey::Kind::kCtrlBreak:
        // Ctrl held over the Break key, let go at once.
        for (const platform::ScanCode code :
             {keys::kLeftCtrl, keys::kBreak, keys::kBreak.Break(), keys::kLeftCtrl.Break()}) {
          machine.ScheduleScanCode(logged.at, code);
        }
        break;
    }
  }
}

// The program has ended: DOS takes the screen it left, and the machine runs
// on for as long as the host shows it. A bound that comes first ends the
// showing, not the run: the program's end and its exit code stand.
void ShowTheScreenLeftBehind(platform::Machine& machine, platform::Nanos shownFor) {
  if (shownFor <= 0) return;
  const platform::Nanos until = machine.Now() + shownFor;
  try {
    platform::ReturnToDos(machine);
    machine.AdvanceTo(until);
  } catch (const platform::MachineStop&) {
    // The bound: nothing more is shown.
  }
}

}  // namespace

platform::MachineConfig MachineConfigOf(const RunConfig& config, bool virtualClock,
                                        platform::Nanos localTimeOfDay) {
  platform::MachineConfig machine;
  machine.timeOfDayAtStart = virtualClock && config.seed ? 0 : localTimeOfDay;
  machine.fixedSeed = config.seed || config.logsKeys;
  machine.seed = config.seed.value_or(SeedOfTheTimeOfDay(machine.timeOfDayAtStart));
  machine.timeLimit = virtualClock ? Seconds(config.maxSeconds) : 0;
  return machine;
}

std::uint32_t SeedOfTheTimeOfDay(platform::Nanos timeOfDay) {
  const auto hundredths = static_cast<std::uint32_t>(timeOfDay / (platform::kNanosPerSecond / 100));
  const std::uint32_t seconds = hundredths / 100;
  return (seconds / 3600) << 24 | (seconds / 60 % 60) << 16 | (seconds % 60) << 8 |
         hundredths % 100;
}

int Run(Host& host, const RunConfig& config, const platform::Program& program,
        const RunSurroundings& surroundings) {
  platform::Machine machine(host.clock(),
                            MachineConfigOf(config, host.clock().IsVirtual(), LocalTimeOfDay()));
  machine.AttachDisk(&surroundings.disk);
  machine.AttachTerminal(&surroundings.terminal);
  machine.WatchStopFlag(surroundings.stopFlag);
  host.Attach(machine);
  ScheduleKeys(machine, config);

  RunEnding how = RunEnding::kProgramEnded;
  const int code = host.Run([&]() -> int {
    if (surroundings.onMachineThread) surroundings.onMachineThread();
    try {
      const int exitCode = platform::RunProgram(machine, program);
      ShowTheScreenLeftBehind(machine, host.TimeShownAfterTheEnd());
      return exitCode;
    } catch (const platform::HostInterrupt& interrupt) {
      // The window was closed or a stop signal came: the run ends at once.
      if (surroundings.onInterrupt) surroundings.onInterrupt();
      how = interrupt.bySignal ? RunEnding::kStopSignal : RunEnding::kHostStopped;
      return interrupt.code;
    } catch (const platform::MachineStop& stop) {
      // The bound, or a poll that never waits: the program never got to its
      // own end, so it leaves no temporary file behind either.
      if (surroundings.onInterrupt) surroundings.onInterrupt();
      host.ReportStop(stop.what());
      how = RunEnding::kMachineStopped;
      return kHostFailure;
    }
  });
  surroundings.terminal.flush();
  const int finished = host.Finish(machine, RunEnd{code, how});
  return how == RunEnding::kMachineStopped ? kHostFailure : finished;
}

}  // namespace hosts
