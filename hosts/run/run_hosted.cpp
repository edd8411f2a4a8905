// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/run/run_hosted.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>

#include "hosts/base/options.h"
#include "hosts/base/stop_signals.h"
#include "hosts/base/version.h"
#include "hosts/files/posix_file_system.h"
#include "hosts/headless/headless_host.h"
#include "hosts/keylog/key_log.h"
#include "hosts/run/run.h"
#include "hosts/window/sdl_host.h"

namespace hosts {
namespace {

constexpr const char* kProgramName = "intro";

std::atomic<int> interruptCode{0};
// Touched from a signal handler: it must not take a lock.
static_assert(std::atomic<int>::is_always_lock_free);

// Ctrl+C ends the run with 130, a plain kill with 143, a hang-up with 129, as
// shells report them; the first that comes decides.
extern "C" void OnStopSignal(int signal) {
  int none = 0;
  interruptCode.compare_exchange_strong(none, 128 + signal);
}

void IgnoreSignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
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

// What the command line asks of the run. The window types the keys of
// --key-at itself, through its own input like a user's (window_side.cpp); on the
// virtual clock they go on the timeline.
RunConfig RunConfigOf(const Options& options, const std::optional<KeyLog>& keyLog) {
  RunConfig config;
  config.seed = keyLog ? std::optional<std::uint32_t>(keyLog->seed) : options.seed;
  config.logsKeys = options.keysOut.has_value();
  if (options.headless) config.spaceAtSeconds = options.keyAtSeconds;
  if (keyLog) config.loggedKeys = keyLog->keys;
  config.maxSeconds = options.maxSeconds;
  return config;
}

}  // namespace

int RunHosted(int argc, const char* const* argv, const platform::Program& program) {
  const ParseResult parsed = ParseOptions(argc, argv);
  switch (parsed.action) {
    case ParseResult::Action::kHelp:
      std::cout << HelpText(kProgramName);
      return 0;
    case ParseResult::Action::kVersion:
      std::cout << kProgramName << ' ' << kVersion << '\n' << kLicenceNotice;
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
  // The stop signals only set the flag the machine looks at, at every access
  // and in its sleeps.
  InstallStopHandlers(OnStopSignal);
  HeldStopSignals heldSignals;

  try {
    std::unique_ptr<Host> host;
    if (options.headless) {
      host = std::make_unique<HeadlessHost>(options);
    } else {
      host = MakeSdlHost(options);
      if (!host) return kHostFailure;
    }

    PosixFileSystem disk(options.directory);
    const RunSurroundings surroundings{
        .disk = disk,
        .terminal = std::cout,
        .stopFlag = &interruptCode,
        // A stop signal must cut short the sleeps of the machine's thread,
        // not a call of the host's.
        .onMachineThread = [&heldSignals] { heldSignals.LetThrough(); },
        // It leaves no temporary file behind (only one that this run made).
        .onInterrupt = [&disk] { disk.RemoveFilesCreatedByThisRun(); },
    };
    return Run(*host, RunConfigOf(options, keyLog), program, surroundings);
  } catch (const std::exception& e) {
    std::cerr << kProgramName << ": " << e.what() << '\n';
    return kHostFailure;
  }
}

}  // namespace hosts
