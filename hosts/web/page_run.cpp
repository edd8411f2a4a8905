#include "hosts/web/page_run.h"

namespace hosts::web {
platform::MachineConfig PageMachineConfig(const PageOptions& options,
                                          platform::Nanos localTimeOfDay) {
  platform::MachineConfig config;
  config.timeOfDayAtStart = options.virtualClock && options.seed ? 0 : localTimeOfDay;
  config.fixedSeed = options.seed.has_value();
  config.seed = options.seed.value_or(0);
  config.timeLimit =
      options.virtualClock
          ? static_cast<platform::Nanos>(options.maxSeconds * platform::kNanosPerSecond)
          : 0;
  return config;
}

void SchedulePageKeys(platform::Machine& machine, const PageOptions& options) {
  for (double seconds : options.keyAtSeconds) {
    machine.ScheduleKeyPress(static_cast<platform::Nanos>(seconds * platform::kNanosPerSecond),
                             platform::keys::kSpace);
  }
}

}  // namespace hosts::web
