#include <pthread.h>

#include <atomic>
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
// Touched from a signal handler: it must not take a lock.
static_assert(std::atomic<int>::is_always_lock_free);

// Ctrl+C ends the run with 130, a plain kill with 143, a hang-up with 129, as
// shells report them; the first that comes decides.
extern "C" void OnStopSignal(int signal) {
  int none = 0;
  interruptCode.compare_exchange_strong(none, 128 + signal);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void IgnoreSignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// The stop signals only set the flag the machine looks at, at every access
// and in its sleeps. Without SA_RESTART, so that a signal also ends whatever
// call the process waits in. A hang-up ignored when the program starts stays
// ignored: that is what nohup asked for. (A shell ignores Ctrl+C for its
// background jobs, but a signal sent to one by its number is still meant.)
void InstallStopHandlers() {
  for (const int signal : kStopSignals) {
    struct sigaction previous {};
    if (signal == SIGHUP && sigaction(signal, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
  }
}

// Until the machine runs, the stop signals wait: every other thread (the
// sound's, and the window's own, which keeps the display) inherits the mask
// and never takes them, so they reach the thread that runs the machine, wake
// it from its sleeps and cut short no call of another thread. Only that
// thread lets them through; one that came in the meantime is delivered then.
// They are let through even if the caller had blocked them, or they could
// never end the run.
class HeldStopSignals {
 public:
  HeldStopSignals() {
    sigemptyset(&signals_);
    for (const int signal : kStopSignals) sigaddset(&signals_, signal);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }
  ~HeldStopSignals() { LetThrough(); }
  HeldStopSignals(const HeldStopSignals&) = delete;
  HeldStopSignals& operator=(const HeldStopSignals&) = delete;
  void LetThrough() { pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr); }

 private:
  sigset_t signals_;
};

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
  namespace keys = platform::keys;
  for (const LoggedKey& logged : log.keys) {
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

}  // namespace

int RunHosted(int argc, const char* const* argv, const platform::Program& program) {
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

  // A file size limit must fail the write (error 101), and an error report
  // written to a closed pipe must fail as a write, not kill the process: the
  // exit code stays the error number.
  IgnoreSignal(SIGXFSZ);
  IgnoreSignal(SIGPIPE);
  InstallStopHandlers();
  HeldStopSignals heldSignals;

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
    machine.AttachTerminal(&std::cout);
    machine.WatchStopFlag(&interruptCode);
    host->Attach(machine);
    if (keyLog) ScheduleLoggedKeys(machine, *keyLog);

    bool machineStopped = false;
    const int code = host->Run([&]() -> int {
      // On the thread that runs the machine: a stop signal must cut short its
      // sleeps, not a call of the host's.
      heldSignals.LetThrough();
      try {
        return platform::RunProgram(machine, program);
      } catch (const platform::HostInterrupt& interrupt) {
        // The window was closed or a stop signal came: the run ends at once,
        // and leaves no temporary file behind (only one that this run made).
        disk.RemoveFilesCreatedByThisRun();
        return interrupt.code;
      } catch (const platform::MachineStop& stop) {
        std::cerr << kProgramName << ": " << stop.what() << '\n';
        machineStopped = true;
        return kHostFailure;
      }
    });
    std::cout.flush();
    if (machineStopped) {
      host->Finish(machine, kHostFailure);
      return kHostFailure;
    }
    return host->Finish(machine, code);
  } catch (const std::exception& e) {
    std::cerr << kProgramName << ": " << e.what() << '\n';
    return kHostFailure;
  }
}

}  // namespace hosts
