// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the machine on the real clock for ten seconds of the loops the intro
// polls with (the retrace wait on 3DAh and the tick wait on 0040:006Ch) and
// prints the CPU they used. Each loop waits for its source to change between
// reads, which sleeps until the change, so this should stay far below 1% of
// one core.
#include <sys/resource.h>

#include <cstdio>

#include "platform/bios/bios_data_area.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "platform/machine/machine.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void WaitVerticalRetrace(platform::Machine& machine) {
  using platform::PolledSource;
  while (machine.pc().In(platform::ports::kInputStatus1) & platform::ports::kVerticalRetraceBit) {
    machine.pc().AwaitChange(PolledSource::kInputStatus);
  }
  while (
      !(machine.pc().In(platform::ports::kInputStatus1) & platform::ports::kVerticalRetraceBit)) {
    machine.pc().AwaitChange(PolledSource::kInputStatus);
  }
}

void WaitForTick(platform::Machine& machine) {
  using namespace platform::memory;
  const std::uint16_t start = machine.pc().ReadWord(kBiosDataSegment, kBdaTickCount);
  while (machine.pc().ReadWord(kBiosDataSegment, kBdaTickCount) == start) {
    machine.pc().AwaitChange(platform::PolledSource::kTickWord);
  }
}

}  // namespace

int main() {
  constexpr double kSeconds = 10.0;
  platform::RealClock clock;
  platform::Machine machine(clock, {});
  machine.pc().bios().SetVideoMode(0x13);
  const double cpuBefore = CpuSeconds();
  int retraces = 0;
  int ticks = 0;
  while (machine.Now() < static_cast<platform::Nanos>(kSeconds * platform::kNanosPerSecond)) {
    // Alternate like the intro: frames of retrace waits, then a tick wait.
    for (int i = 0; i < 4; ++i, ++retraces) WaitVerticalRetrace(machine);
    WaitForTick(machine);
    ++ticks;
  }
  const double cpu = CpuSeconds() - cpuBefore;
  const double wall = static_cast<double>(machine.Now()) / platform::kNanosPerSecond;
  std::printf("polled %d retraces and %d ticks in %.2f s of real time\n", retraces, ticks, wall);
  std::printf("cpu used: %.3f s = %.2f%% of one core (target: below 1%%)\n", cpu,
              100.0 * cpu / wall);
  return 0;
}
