#include <csignal>
#include <ctime>
#include <iostream>
#include <optional>

#include "hosts/files/posix_file_system.h"
#include "hosts/headless/headless_host.h"
#include "hosts/keylog/key_log.h"
#include "hosts/run/host.h"
#include "hosts/window/sdl_host.h"
#include "platform/machine/program_start.h"

namespace hosts {
namespace {

constexpr const char* kProgramName = "intro";
constexpr const char* kVersion = "0.1.0";
constexpr int kHostFailure = 1;
constexpr int kUsageError = 2;

std::atomic<int> interruptCode{0};

// Ctrl+C ends the run with 130, a plain kill with 143, as shells report them.
extern "C" void OnInterrupt(int signal) { interruptCode.store(128 + signal); }

platform::Nanos LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return ((static_cast<platform::Nanos>(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) *
             platform::kNanosPerSecond +
         now.tv_nsec;
}

// The seed Randomize takes from the time of day, packed as the clock service
// hands it over; a run that logs its keys is given it at the start, so the log
// can name it.
std::uint32_t SeedOfTheTimeOfDay(platform::Nanos timeOfDay) {
  const auto hundredths = static_cast<std::uint32_t>(timeOfDay / (platform::kNanosPerSecond / 100));
  const std::uint32_t seconds = hundredths / 100;
  return (seconds / 3600) << 24 | (seconds / 60 % 60) << 16 | (seconds % 60) << 8 |
         hundredths % 100;
}

void ScheduleLoggedKeys(platform::Machine& machine, const KeyLog& log) {
  for (const LoggedKey& logged : log.keys) {
    if (logged.ctrlBreak) {
      machine.Schedule(logged.at, [&machine](platform::Nanos) { machine.PressCtrlBreak(); });
    } else {
      machine.ScheduleKeystroke(logged.at, logged.key.scanCode, logged.key.character);
    }
  }
}

}  // namespace

int RunHosted(int argc, const char* const* argv, const Program& program) {
  const ParseResult parsed = ParseOptions(argc, argv);
  switch (parsed.action) {
    case ParseResult::Action::kHelp:
      std::cout << HelpText(kProgramName);
      return 0;
    case ParseResult::Action::kVersion:
      std::cout << kProgramName << ' ' << kVersion << '\n';
      return 0;
    case ParseResult::Action::kUsageError:
      std::cerr << kProgramName << ": " << parsed.error << '\n'
                << "Try '" << kProgramName << " --help' for more information.\n";
      return kUsageError;
    case ParseResult::Action::kRun:
      break;
  }
  const Options& options = parsed.options;
  std::optional<KeyLog> keyLog;
  if (options.keysIn) {
    try {
      keyLog = ReadKeyLog(*options.keysIn);
    } catch (const KeyLogError& e) {
      std::cerr << kProgramName << ": " << e.what() << '\n';
      return kUsageError;
    }
  }

  // A file size limit must fail the write (error 101), not kill the process.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  try {
    std::unique_ptr<Host> host;
    if (options.headless) {
      host = std::make_unique<HeadlessHost>(options);
    } else {
      host = MakeSdlHost(options);
      if (!host) return kHostFailure;
    }

    platform::MachineConfig config;
    // A headless run with a fixed seed is repeatable to the byte: its clock
    // starts at midnight.
    const bool fixedSeed = options.seed || keyLog;
    config.timeOfDayAtStart = options.headless && fixedSeed ? 0 : LocalTimeOfDay();
    config.fixedSeed = fixedSeed || options.keysOut;
    config.seed =
        keyLog ? keyLog->seed : options.seed.value_or(SeedOfTheTimeOfDay(config.timeOfDayAtStart));
    config.timeLimit =
        options.headless
            ? static_cast<platform::Nanos>(options.maxSeconds * platform::kNanosPerSecond)
            : 0;
    PosixFileSystem disk(options.directory);

    platform::Machine machine(host->clock(), config);
    machine.AttachDisk(&disk);
    machine.dos().SetHostTerminal(&std::cout);
    machine.WatchStopFlag(&interruptCode);
    host->Attach(machine);
    if (keyLog) ScheduleLoggedKeys(machine, *keyLog);

    int code = 0;
    try {
      platform::StartProgram(machine);
      program(machine);
    } catch (const platform::ProgramExit& exit) {
      code = exit.code;
    } catch (const platform::HostInterrupt& interrupt) {
      // The window was closed or Ctrl+C pressed: the run ends at once, and
      // leaves no temporary file behind.
      disk.RemoveFilesCreatedByThisRun();
      code = interrupt.code;
    } catch (const platform::MachineStop& stop) {
      std::cerr << kProgramName << ": " << stop.what() << '\n';
      host->Finish(machine, kHostFailure);
      return kHostFailure;
    }
    std::cout.flush();
    return host->Finish(machine, code);
  } catch (const std::exception& e) {
    std::cerr << kProgramName << ": " << e.what() << '\n';
    return kHostFailure;
  }
}

}  // namespace hosts
