// The native side of the browser test: the run a page address asks for
// (e.g. "clock=virtual&seed=1&keyAt=8"), on the native build's virtual clock,
// with the page's own disk, configuration and hashes. Prints the hashes'
// JSON, which the page must match.
#include <iostream>
#include <memory>
#include <sstream>

#include "hosts/web/memory_disk.h"
#include "hosts/web/page_run.h"
#include "hosts/web/phase_hashes.h"
#include "intro/intro.h"
#include "platform/devices/opl/opl2_chip.h"
#include "platform/machine/program_start.h"

int main(int argc, char** argv) {
  using namespace hosts::web;
  const PageOptionsResult parsed = ParsePageOptions(argc > 1 ? argv[1] : "");
  if (!parsed.error.empty() || !parsed.options.virtualClock) {
    std::cerr << "native_phase_hashes: give a page query with clock=virtual"
              << (parsed.error.empty() ? "" : ": " + parsed.error) << '\n';
    return 2;
  }
  platform::VirtualClock clock;
  MemoryDisk disk;
  platform::opl::Opl2Chip chip;
  PhaseHashes hashes(kHashedAudioRateHz);
  platform::Machine machine(clock, PageMachineConfig(parsed.options, 0));
  std::ostringstream standardOutput;
  machine.AttachDisk(&disk);
  machine.AttachTerminal(&standardOutput);
  machine.AttachFrameSink(&hashes);
  machine.AttachChip(&chip);
  machine.AttachAudioSink(&hashes, kHashedAudioRateHz, kHashedAudioPeriodNs);
  SchedulePageKeys(machine, parsed.options);
  int code = 0;
  try {
    code = platform::RunProgram(machine, [](platform::Pc& pc) {
      auto program = std::make_unique<intro::Intro>(pc);
      program->Run();
    });
  } catch (const platform::MachineStop& stop) {
    std::cerr << "native_phase_hashes: " << stop.what() << '\n';
    return 1;
  }
  machine.FlushAudio();
  std::cout << hashes.Json(code) << '\n';
  return 0;
}
