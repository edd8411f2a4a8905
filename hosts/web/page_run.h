#pragma once

#include <cstdint>

#include "hosts/web/page_options.h"
#include "platform/machine/machine.h"

namespace hosts::web {

// A run on the virtual clock is hashed with its audio at this rate, handed
// over in these steps, so that its figures compare with a native run's.
inline constexpr std::int64_t kHashedAudioRateHz = 48000;
inline constexpr platform::Nanos kHashedAudioPeriodNs = 20 * platform::kNanosPerMillisecond;

// The machine the page's address asks for. A virtual run with a seed is
// repeatable to the byte: its clock starts at midnight, as the headless one's.
platform::MachineConfig PageMachineConfig(const PageOptions& options,
                                          platform::Nanos localTimeOfDay);

// The keys of the address (keyAt): the space bar at those machine times.
void SchedulePageKeys(platform::Machine& machine, const PageOptions& options);

}  // namespace hosts::web
