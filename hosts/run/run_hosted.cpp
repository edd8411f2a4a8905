#include <csignal>
#include <ctime>
#include <iostream>

#include "hosts/files/posix_file_system.h"
#include "hosts/headless/headless_host.h"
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
    config.timeOfDayAtStart = options.headless && options.seed ? 0 : LocalTimeOfDay();
    config.fixedSeed = options.seed.has_value();
    config.seed = options.seed.value_or(0);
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
