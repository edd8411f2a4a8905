// SPDX-License-Identifier: GPL-2.0-or-later
// The intro's temporary file, end to end: the built program, run headless in
// a directory where something already stands under the name, or where the
// disk, the limits or another process get in its way. For each: the exit
// code, the report line, what is left on disk, and that no file but the one
// the program made was written, read or deleted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assets/embedded_assets.h"
#include "tests/support/child_process.h"
#include "tests/support/open_gate.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/small_disk.h"
#include "tests/support/temporary_file_cases.h"
#include "tests/support/x_server.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Child;
using testsupport::Launch;
using testsupport::OpenGate;
using testsupport::ScratchDirectory;
using testsupport::XServer;

using testsupport::Content;
using testsupport::kTemporaryFile;
// Only for a run that hangs: a run ends in well under a second.
constexpr std::chrono::seconds kGenerousTimeout{60};

std::string Module() {
  const auto block = assets::MusicBlock();
  return std::string(block.begin(), block.end());
}

// The run time's report, and nothing else on standard output:
// "Runtime error NNN at XXXX:YYYY.\r\n" with upper-case hexadecimal digits.
bool IsTheReport(const std::string& out, int code) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code);
  const std::string start = std::string("Runtime error ") + number + " at ";
  if (out.size() != start.size() + 12 || !out.starts_with(start) || !out.ends_with(".\r\n")) {
    return false;
  }
  const std::string_view location(out.data() + start.size(), 9);
  for (std::size_t i = 0; i < location.size(); ++i) {
    const bool hex = std::string_view("0123456789ABCDEF").find(location[i]) != std::string::npos;
    if (i == 4 ? location[i] != ':' : !hex) return false;
  }
  return true;
}

Launch HeadlessIn(const fs::path& directory, const fs::path& logs) {
  Launch launch;
  launch.arguments = {"--headless", "--seed", "1", "--key-at", "3", "--dir", directory.string()};
  launch.outputFile = logs / "stdout.txt";
  launch.errorFile = logs / "stderr.txt";
  return launch;
}

struct Ending {
  int code = -1000;  // -1000: it did not end
  std::string out;
  std::string err;
};

Ending Finish(Child& intro, const fs::path& logs) {
  Ending ending;
  ending.code = intro.Wait(kGenerousTimeout).value_or(-1000);
  ending.out = Content(logs / "stdout.txt");
  ending.err = Content(logs / "stderr.txt");
  return ending;
}

Ending RunIntro(const Launch& launch, const fs::path& logs) {
  Child intro(INTRO_PROGRAM, launch);
  return Finish(intro, logs);
}

// Who runs the program: root (when the tests do) and an ordinary user, who
// then owns the directory and what was put in it.
struct Account {
  const char* name;
  bool root;
  std::optional<uid_t> user;  // the account to become; none: the tests' own
};

std::vector<Account> Accounts() {
  if (geteuid() != 0) return {{"this user", false, std::nullopt}};
  return {{"root", true, std::nullopt}, {"an ordinary user", false, testsupport::kOrdinaryUser}};
}

// Prepares `directory` as `account` would.
void PrepareAs(const Account& account, const fs::path& directory,
               const std::function<void(const fs::path&)>& prepare) {
  if (!account.user) {
    prepare(directory);
    return;
  }
  testsupport::RunAsOrdinaryUser(directory, [&] {
    prepare(directory);
    return std::vector<int>{};
  });
}

// The run's cases: what may stand under the name, as the file system's tests
// take it, and the limits a run may meet on the way.
struct RunCase {
  testsupport::NameCase name;
  std::vector<std::pair<int, rlim_t>> limits;
};

std::vector<RunCase> RunCases() {
  std::vector<RunCase> cases;
  for (testsupport::NameCase& c : testsupport::NameCases()) cases.push_back({std::move(c), {}});
  // The part that was taken stays on disk.
  cases.push_back({{"a file-size limit", [](const fs::path&) {}, 101, 101,
                    [](const fs::path& d, bool) {
                      return Content(d / kTemporaryFile) == Module().substr(0, 1000);
                    }},
                   {{RLIMIT_FSIZE, 1000}}});
  // Standard input, output and error and the directory take the four.
  cases.push_back({{"an open-files limit", [](const fs::path&) {}, 4, 4,
                    [](const fs::path& d, bool) {
                      return !fs::exists(fs::symlink_status(d / kTemporaryFile));
                    }},
                   {{RLIMIT_NOFILE, 4}}});
  return cases;
}

TEST(TemporaryFileRun, WhatStandsUnderItsNameOrInItsWay) {
  for (const RunCase& run : RunCases()) {
    const testsupport::NameCase& c = run.name;
    for (const Account& account : Accounts()) {
      ScratchDirectory scratch;
      ScratchDirectory logs;
      PrepareAs(account, scratch.path(), c.prepare);
      Launch launch = HeadlessIn(scratch.path(), logs.path());
      launch.user = account.user;
      launch.limits = run.limits;
      const Ending ending = RunIntro(launch, logs.path());
      const int expected = account.root ? c.asRoot : c.asUser;
      const std::string where = std::string(c.what) + ", as " + account.name;
      EXPECT_EQ(ending.code, expected) << where << ": " << ending.err;
      EXPECT_TRUE(expected == 0 ? ending.out.empty() : IsTheReport(ending.out, expected))
          << where << ": " << ending.out;
      EXPECT_TRUE(c.left(scratch.path(), ending.code == 0)) << where;
    }
  }
}

TEST(TemporaryFileRun, AnotherAccountsFileInASharedDirectoryIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make another account's file";
  for (const Account& account : Accounts()) {
    // As in /tmp: everyone may write the directory, and the file too.
    ScratchDirectory scratch;
    ScratchDirectory logs;
    fs::permissions(scratch.path(), fs::perms::all | fs::perms::sticky_bit);
    const fs::path theirs = scratch.path() / kTemporaryFile;
    std::ofstream(theirs) << "theirs";
    fs::permissions(theirs, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read |
                                fs::perms::others_write);
    constexpr uid_t kAnotherAccount = testsupport::kOrdinaryUser - 1;
    ASSERT_EQ(chown(theirs.c_str(), kAnotherAccount, kAnotherAccount), 0);
    Launch launch = HeadlessIn(scratch.path(), logs.path());
    launch.user = account.user;
    const Ending ending = RunIntro(launch, logs.path());
    EXPECT_EQ(ending.code, 5) << account.name;
    EXPECT_TRUE(IsTheReport(ending.out, 5)) << account.name << ": " << ending.out;
    EXPECT_EQ(Content(theirs), "theirs") << account.name;
  }
}

TEST(TemporaryFileRun, AFullDiskAndADiskWithoutFreeInodes) {
  for (const testsupport::SmallDiskCase& c : testsupport::kSmallDiskCases) {
    ScratchDirectory scratch;
    ScratchDirectory logs;
    const std::optional<std::vector<int>> result =
        testsupport::RunOnSmallDisk(scratch.path(), c.options, [&] {
          const Ending ending = RunIntro(HeadlessIn(scratch.path(), logs.path()), logs.path());
          const fs::path left = scratch.path() / kTemporaryFile;
          const bool partOfTheModule = !fs::exists(left) || Module().starts_with(Content(left));
          return std::vector<int>{ending.code, IsTheReport(ending.out, ending.code) ? 1 : 0,
                                  fs::exists(left) ? static_cast<int>(fs::file_size(left)) : -1,
                                  partOfTheModule ? 1 : 0};
        });
    if (!result) {
      GTEST_SKIP() << "a small tmpfs cannot be mounted here: the file-size limit stands in for "
                      "the full disk";
    }
    EXPECT_EQ(*result, (std::vector<int>{c.code, 1, c.left, 1})) << c.what;
  }
}

constexpr const char* kNoGate = "needs fanotify (root) to hold the program at an open of its file";

std::unique_ptr<OpenGate> Gate(const fs::path& directory, int nth) {
  return OpenGate::Start(directory, kTemporaryFile, nth);
}

// The opens of `path` that process `pid` made.
int OpensBy(OpenGate& gate, pid_t pid, const fs::path& path) {
  int n = 0;
  for (const OpenGate::Opening& o : gate.Openings()) {
    if (o.pid == pid && o.path == fs::canonical(path.parent_path()) / path.filename()) ++n;
  }
  return n;
}

TEST(TemporaryFileRun, ASecondRunStartedMeanwhileGivesWayAtOnce) {
  for (const Account& account : Accounts()) {
    ScratchDirectory scratch;
    ScratchDirectory logs;
    ScratchDirectory secondLogs;
    if (account.user) PrepareAs(account, scratch.path(), [](const fs::path&) {});
    // The first run is held as it opens its file to read it back: the file
    // is written, and held by the first run.
    auto gate = Gate(scratch.path(), 2);
    if (!gate) GTEST_SKIP() << kNoGate;
    Launch first = HeadlessIn(scratch.path(), logs.path());
    first.user = account.user;
    Child intro(INTRO_PROGRAM, first);
    ASSERT_EQ(gate->WaitUntilHeld(kGenerousTimeout), intro.pid()) << account.name;
    const fs::path name = scratch.path() / kTemporaryFile;
    ASSERT_EQ(Content(name), Module());

    Launch second = HeadlessIn(scratch.path(), secondLogs.path());
    second.user = account.user;
    const Ending refused = RunIntro(second, secondLogs.path());
    EXPECT_EQ(refused.code, 5) << account.name;
    EXPECT_TRUE(IsTheReport(refused.out, 5)) << account.name << ": " << refused.out;
    EXPECT_EQ(Content(name), Module()) << account.name;

    gate->Release();
    const Ending ending = Finish(intro, logs.path());
    EXPECT_EQ(ending.code, 0) << account.name << ": " << ending.out << ending.err;
    EXPECT_TRUE(fs::is_empty(scratch.path())) << account.name;
  }
}

TEST(TemporaryFileRun, SeveralRunsStartedTogetherEndCleanly) {
  ScratchDirectory scratch;
  constexpr int kRuns = 6;
  std::vector<std::unique_ptr<ScratchDirectory>> logs;
  std::vector<std::unique_ptr<Child>> runs;
  for (int i = 0; i < kRuns; ++i) {
    logs.push_back(std::make_unique<ScratchDirectory>());
    runs.push_back(
        std::make_unique<Child>(INTRO_PROGRAM, HeadlessIn(scratch.path(), logs.back()->path())));
  }
  int ran = 0;
  for (int i = 0; i < kRuns; ++i) {
    const Ending ending =
        Finish(*runs[static_cast<std::size_t>(i)], logs[static_cast<std::size_t>(i)]->path());
    if (ending.code == 0) {
      ++ran;
    } else {
      EXPECT_EQ(ending.code, 5) << ending.out << ending.err;
      EXPECT_TRUE(IsTheReport(ending.out, 5)) << ending.out;
    }
  }
  EXPECT_GE(ran, 1);
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// A run held between its create and its lock: a second run takes the new
// file for one left behind, removes it and makes its own. The first, let go,
// gets the lock of a file that has lost its name, and gives way as
// documented, before it writes a byte.
TEST(TemporaryFileRun, ARunThatLostTheRaceForItsLockGivesWayWith5) {
  struct Case {
    const char* other;
    bool otherHeld;  // held at its read-back, its file under the name
  };
  for (const Case& c :
       {Case{"the other run has ended", false}, Case{"the other run still holds its file", true}}) {
    ScratchDirectory scratch;
    ScratchDirectory logs;
    ScratchDirectory otherLogs;
    // The create is the first open of the name: the file exists, unlocked.
    auto gate = Gate(scratch.path(), 1);
    if (!gate) GTEST_SKIP() << kNoGate;
    Child intro(INTRO_PROGRAM, HeadlessIn(scratch.path(), logs.path()));
    ASSERT_EQ(gate->WaitUntilHeld(kGenerousTimeout), intro.pid()) << c.other;
    // The other run's opens of the name: the look at the file in its way,
    // its create, its read-back.
    auto otherGate = c.otherHeld ? Gate(scratch.path(), 3) : nullptr;
    Child other(INTRO_PROGRAM, HeadlessIn(scratch.path(), otherLogs.path()));
    if (c.otherHeld) {
      ASSERT_EQ(otherGate->WaitUntilHeld(kGenerousTimeout), other.pid()) << c.other;
    } else {
      EXPECT_EQ(Finish(other, otherLogs.path()).code, 0) << c.other;
    }
    gate->Release();
    const Ending ending = Finish(intro, logs.path());
    EXPECT_EQ(ending.code, 5) << c.other << ": " << ending.err;
    EXPECT_TRUE(IsTheReport(ending.out, 5)) << c.other << ": " << ending.out;
    // What stands under the name is the other run's, untouched.
    if (c.otherHeld) {
      EXPECT_EQ(Content(scratch.path() / kTemporaryFile), Module()) << c.other;
      otherGate->Release();
      EXPECT_EQ(Finish(other, otherLogs.path()).code, 0) << c.other;
    }
    EXPECT_TRUE(fs::is_empty(scratch.path())) << c.other;
  }
}

TEST(TemporaryFileRun, ANameSwappedForAnotherFileIsNeitherReadNorDeleted) {
  struct Case {
    const char* when;
    int nth;  // the open the run is held at while the name is swapped
    int opensOfTheName;
    bool written;  // the run's own file, moved away, holds the module
  };
  for (const Case& c : {
           // Right after the create, before the lock: the name no longer
           // leads to the run's file once it holds the lock, and it gives way
           // before it writes a byte.
           Case{"between the create and the lock", 1, 1, false},
           // While it opens the file to read it back: it reads its own file,
           // and the delete finds another one under the name.
           Case{"between the read-back and the delete", 2, 2, true},
       }) {
    ScratchDirectory scratch;
    ScratchDirectory logs;
    auto gate = Gate(scratch.path(), c.nth);
    if (!gate) GTEST_SKIP() << kNoGate;
    Child intro(INTRO_PROGRAM, HeadlessIn(scratch.path(), logs.path()));
    ASSERT_EQ(gate->WaitUntilHeld(kGenerousTimeout), intro.pid()) << c.when;
    const fs::path name = scratch.path() / kTemporaryFile;
    fs::rename(name, scratch.path() / "moved");
    std::ofstream(name) << "impostor";
    gate->Release();
    const Ending ending = Finish(intro, logs.path());
    EXPECT_EQ(ending.code, 5) << c.when << ": " << ending.err;
    EXPECT_TRUE(IsTheReport(ending.out, 5)) << c.when << ": " << ending.out;
    EXPECT_EQ(Content(name), "impostor") << c.when;
    EXPECT_TRUE(Content(scratch.path() / "moved") == (c.written ? Module() : "")) << c.when;
    // The impostor was never even opened.
    EXPECT_EQ(OpensBy(*gate, intro.pid(), name), c.opensOfTheName) << c.when;
  }
}

TEST(TemporaryFileRun, AnEarlierDescriptorOfTheNameCannotRewriteWhatIsPlayed) {
  ScratchDirectory scratch;
  ScratchDirectory logs;
  const fs::path name = scratch.path() / kTemporaryFile;
  std::ofstream(name) << "left behind";
  const int earlier = open(name.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(earlier, 0);
  // Held at its third open of the name: the look at the file left behind,
  // the create, and the read-back.
  auto gate = Gate(scratch.path(), 3);
  if (!gate) GTEST_SKIP() << kNoGate;
  Child intro(INTRO_PROGRAM, HeadlessIn(scratch.path(), logs.path()));
  ASSERT_EQ(gate->WaitUntilHeld(kGenerousTimeout), intro.pid());
  ASSERT_EQ(pwrite(earlier, "rewritten", 9, 0), 9);
  // What the program is about to read is the module it wrote.
  std::string held(Module().size() + 1, '\0');
  held.resize(static_cast<std::size_t>(
      std::max<ssize_t>(0, pread(gate->HeldFile(), held.data(), held.size(), 0))));
  EXPECT_EQ(held, Module());
  gate->Release();
  const Ending ending = Finish(intro, logs.path());
  EXPECT_EQ(ending.code, 0) << ending.out << ending.err;
  EXPECT_TRUE(fs::is_empty(scratch.path()));
  // And the file behind the earlier descriptor was not written by it.
  char back[32] = {};
  EXPECT_EQ(pread(earlier, back, sizeof back, 0), 11);
  EXPECT_STREQ(back, "rewrittennd");
  close(earlier);
}

TEST(TemporaryFileRun, AReportToAClosedPipeStillEndsWithTheErrorNumber) {
  ScratchDirectory scratch;
  ScratchDirectory logs;
  fs::create_directory(scratch.path() / kTemporaryFile);
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  close(pipeFds[0]);
  Launch launch = HeadlessIn(scratch.path(), logs.path());
  launch.outputFd = pipeFds[1];
  Child intro(INTRO_PROGRAM, launch);
  close(pipeFds[1]);
  EXPECT_EQ(intro.Wait(kGenerousTimeout), 5);
}

// The stop signals. Each ends the run with 128 + its number, and takes along
// the temporary file if this run made it, and only then.

struct StopSignal {
  const char* name;
  int signal;
  int code;
};
constexpr StopSignal kStopSignals[] = {
    {"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}};

// While the music is unpacked: the run is held at the create of its file, or
// at the read-back, and the signal comes while it waits there.
TEST(StopSignalRun, WhileTheMusicIsUnpackedTheRunEndsAndTakesItsFileAlong) {
  for (const auto& [where, nth] :
       {std::pair{"at the create", 1}, std::pair{"at the read-back", 2}}) {
    for (const StopSignal& stop : kStopSignals) {
      ScratchDirectory scratch;
      ScratchDirectory logs;
      auto gate = Gate(scratch.path(), nth);
      if (!gate) GTEST_SKIP() << kNoGate;
      Child intro(INTRO_PROGRAM, HeadlessIn(scratch.path(), logs.path()));
      ASSERT_EQ(gate->WaitUntilHeld(kGenerousTimeout), intro.pid()) << where;
      intro.Signal(stop.signal);
      gate->Release();
      const Ending ending = Finish(intro, logs.path());
      EXPECT_EQ(ending.code, stop.code) << stop.name << " " << where << ": " << ending.err;
      EXPECT_TRUE(ending.out.empty()) << stop.name << " " << where << ": " << ending.out;
      EXPECT_TRUE(fs::is_empty(scratch.path())) << stop.name << " " << where;
    }
  }
}

// A hang-up ignored by whoever started the program (nohup) stays ignored,
// and the run goes on to its end. Ctrl+C, which a shell ignores for its
// background jobs, still ends the run when it is sent.
TEST(StopSignalRun, OnlyAHangUpIgnoredWhenTheProgramStartsStaysIgnored) {
  for (const StopSignal& stop : kStopSignals) {
    ScratchDirectory scratch;
    ScratchDirectory logs;
    auto gate = Gate(scratch.path(), 1);
    if (!gate) GTEST_SKIP() << kNoGate;
    Launch launch = HeadlessIn(scratch.path(), logs.path());
    launch.ignoredSignals = {stop.signal};
    Child intro(INTRO_PROGRAM, launch);
    ASSERT_EQ(gate->WaitUntilHeld(kGenerousTimeout), intro.pid()) << stop.name;
    intro.Signal(stop.signal);
    gate->Release();
    const Ending ending = Finish(intro, logs.path());
    EXPECT_EQ(ending.code, stop.signal == SIGHUP ? 0 : stop.code)
        << stop.name << ": " << ending.err;
    EXPECT_TRUE(fs::is_empty(scratch.path())) << stop.name;
  }
}

// The bound on machine time ends the run as a signal does, in every part of
// the unpacking and before it, and names the bound as it was given.
TEST(TimeBoundRun, TheRunEndsWith1AndTakesItsFileAlong) {
  for (const char* bound : {"0.5", "1.9", "2", "2.5", "2.7"}) {
    ScratchDirectory scratch;
    ScratchDirectory logs;
    Launch launch = HeadlessIn(scratch.path(), logs.path());
    launch.arguments.insert(launch.arguments.end(), {"--max-time", bound});
    const Ending ending = RunIntro(launch, logs.path());
    EXPECT_EQ(ending.code, 1) << bound << ": " << ending.err;
    EXPECT_TRUE(ending.out.empty()) << bound << ": " << ending.out;
    EXPECT_NE(ending.err.find(std::string("reached its bound of ") + bound + " s of machine time"),
              std::string::npos)
        << ending.err;
    EXPECT_TRUE(fs::is_empty(scratch.path())) << bound;
  }
}

// The process is in a write to its standard output that waits (the pipe is
// full): the system call it is in, from /proc.
bool WaitsInAWriteToStandardOutput(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fd;
  syscall >> number >> fd;
  return number == SYS_write && fd == "0x1";
}

// A signal cuts short a call that waits: the report stuck in a full pipe does
// not hold the run, which ends with its error number.
TEST(StopSignalRun, AReportStuckInAFullPipeDoesNotHoldTheRun) {
  for (const StopSignal& stop : kStopSignals) {
    ScratchDirectory scratch;
    ScratchDirectory logs;
    fs::create_directory(scratch.path() / kTemporaryFile);
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string block(4096, 'x');
    while (write(pipeFds[1], block.data(), block.size()) > 0) {
    }
    while (write(pipeFds[1], block.data(), 1) > 0) {
    }
    fcntl(pipeFds[1], F_SETFL, 0);
    Launch launch = HeadlessIn(scratch.path(), logs.path());
    launch.outputFd = pipeFds[1];
    Child intro(INTRO_PROGRAM, launch);
    close(pipeFds[1]);
    const auto deadline = std::chrono::steady_clock::now() + kGenerousTimeout;
    while (!WaitsInAWriteToStandardOutput(intro.pid()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WaitsInAWriteToStandardOutput(intro.pid())) << stop.name;
    intro.Signal(stop.signal);
    EXPECT_EQ(intro.Wait(kGenerousTimeout), 5) << stop.name;
    close(pipeFds[0]);
  }
}

// The banner, the effect and the credits on the real clock: the window host
// under a virtual X server of the test's own, silent, drawing into its
// framebuffer (no renderer, so no OpenGL driver is loaded). A run is
// signalled as soon as the frames it traces, as it goes, show it in the
// phase, and the frames it traced by the end say where it was then.
class StopSignalWindowRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new XServer(XVFB_PROGRAM, {"-screen", "0", "640x480x24", "-nolisten", "tcp"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_->display().empty()) GTEST_SKIP() << "needs Xvfb (Debian package xvfb)";
  }

  struct Frame {
    std::string mode;
    long long machineNs;
  };
  using Frames = std::vector<Frame>;

  // The frames traced so far (the window writes each line as it is done).
  static Frames TracedFrames(const fs::path& file) {
    Frames frames;
    std::ifstream trace(file);
    std::string line;
    std::getline(trace, line);
    while (std::getline(trace, line)) {
      std::istringstream fields(line);
      long long number = 0;
      Frame frame;
      if (fields >> number >> frame.mode >> frame.machineNs) frames.push_back(frame);
    }
    return frames;
  }

  // Runs the intro in the window with each stop signal at once, sends each
  // run its signal once its traced frames are `ready`; checks the exit codes
  // and that nothing is left but what `kept` allows; returns the traced
  // frames of each run.
  std::vector<Frames> SignalEach(const std::vector<std::string>& extraArguments,
                                 const std::function<bool(const Frames&)>& ready,
                                 const std::function<void(const fs::path&)>& prepare,
                                 const std::function<bool(const fs::path&)>& kept) {
    struct Run {
      ScratchDirectory directory;
      ScratchDirectory logs;
      std::unique_ptr<Child> intro;
      bool signalled = false;
      fs::path Trace() const { return logs.path() / "trace" / "frames.tsv"; }
    };
    std::vector<std::unique_ptr<Run>> runs;
    for ([[maybe_unused]] const StopSignal& stop : kStopSignals) {
      auto run = std::make_unique<Run>();
      prepare(run->directory.path());
      Launch launch;
      launch.arguments = {"--seed", "7", "--dir", run->directory.path().string()};
      for (const std::string& argument : extraArguments) {
        // "@DIR@" stands for the run's own directory.
        launch.arguments.push_back(argument.starts_with("@DIR@")
                                       ? run->directory.path().string() + argument.substr(5)
                                       : argument);
      }
      launch.environment = {
          "DISPLAY=" + server_->display(), "SDL_AUDIODRIVER=dummy",
          "SDL_FRAMEBUFFER_ACCELERATION=0",
          "INTRO_SDL_TRACE=" + (run->logs.path() / "trace").string(),
          std::string("LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=") + LSAN_SUPPRESSIONS};
      launch.errorFile = run->logs.path() / "stderr.txt";
      launch.outputFile = run->logs.path() / "stdout.txt";
      run->intro = std::make_unique<Child>(INTRO_PROGRAM, launch);
      runs.push_back(std::move(run));
    }
    // Each run as soon as it is ready, whatever the others do.
    const auto deadline = std::chrono::steady_clock::now() + kGenerousTimeout;
    for (bool waiting = true; waiting;) {
      waiting = false;
      for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& run = *runs[i];
        if (run.signalled) continue;
        if (ready(TracedFrames(run.Trace())) || std::chrono::steady_clock::now() > deadline) {
          run.intro->Signal(kStopSignals[i].signal);
          run.signalled = true;
        } else {
          waiting = true;
        }
      }
      if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<Frames> traces;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const StopSignal& stop = kStopSignals[i];
      Run& run = *runs[i];
      EXPECT_EQ(run.intro->Wait(kGenerousTimeout), stop.code)
          << stop.name << ": " << Content(run.logs.path() / "stderr.txt") << server_->State();
      EXPECT_TRUE(kept(run.directory.path())) << stop.name;
      traces.push_back(TracedFrames(run.Trace()));
    }
    return traces;
  }

  static bool Empty(const fs::path& directory) { return fs::is_empty(directory); }
  static void Nothing(const fs::path&) {}

  static inline XServer* server_ = nullptr;
};

constexpr long long kBannerEndNs = 1'800'000'000;

TEST_F(StopSignalWindowRun, InTheBannerAFileTheRunDidNotMakeStays) {
  // A file left by an earlier run: this one has not come to replace it yet.
  // The banner lasts 1.8 s from the first frame.
  const auto traces = SignalEach(
      {}, [](const Frames& frames) { return !frames.empty(); },
      [](const fs::path& d) { std::ofstream(d / kTemporaryFile) << "left behind"; },
      [](const fs::path& d) { return Content(d / kTemporaryFile) == "left behind"; });
  for (std::size_t i = 0; i < traces.size(); ++i) {
    ASSERT_FALSE(traces[i].empty()) << kStopSignals[i].name;
    for (const Frame& frame : traces[i]) {
      EXPECT_EQ(frame.mode, "text") << kStopSignals[i].name;
      EXPECT_LT(frame.machineNs, kBannerEndNs) << kStopSignals[i].name;
    }
  }
}

// The key log of a run cut short is not written, and its partial file goes:
// the directory is left empty.
TEST_F(StopSignalWindowRun, AKeyLogOfARunCutShortIsNotWritten) {
  SignalEach(
      {"--keys-out", "@DIR@/keys.txt"}, [](const Frames& frames) { return !frames.empty(); },
      Nothing, Empty);
}

TEST_F(StopSignalWindowRun, InTheEffect) {
  // Without a key the effect lasts.
  const auto traces = SignalEach(
      {}, [](const Frames& frames) { return !frames.empty() && frames.back().mode == "13h"; },
      Nothing, Empty);
  for (std::size_t i = 0; i < traces.size(); ++i) {
    ASSERT_FALSE(traces[i].empty()) << kStopSignals[i].name;
    EXPECT_EQ(traces[i].back().mode, "13h") << kStopSignals[i].name << " came before the effect";
  }
}

TEST_F(StopSignalWindowRun, InTheCredits) {
  // The key early in the effect; the credits are typed once the picture has
  // faded, and end the run some six seconds of machine time later.
  const auto inTheCredits = [](const Frames& frames) {
    const auto effect =
        std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.mode == "13h"; });
    return effect != frames.end() && frames.back().mode == "text";
  };
  const auto traces = SignalEach({"--key-at", "3.5"}, inTheCredits, Nothing, Empty);
  for (std::size_t i = 0; i < traces.size(); ++i) {
    const auto& frames = traces[i];
    const auto effect =
        std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.mode == "13h"; });
    ASSERT_NE(effect, frames.end()) << kStopSignals[i].name << " came before the effect";
    EXPECT_EQ(frames.back().mode, "text") << kStopSignals[i].name << " came before the credits";
  }
}

}  // namespace
