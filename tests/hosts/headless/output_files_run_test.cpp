// SPDX-License-Identifier: GPL-2.0-or-later
// The output files of the built program and of hscwav, end to end: what
// stands at their names or appears there during the run, stop signals and
// the bound on machine time, and two runs writing one name. Nothing outside
// the run's own files changes, and nothing incomplete looks complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/planted_files.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/temporary_file_cases.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Child;
using testsupport::Content;
using testsupport::Describe;
using testsupport::kPlanted;
using testsupport::Launch;
using testsupport::Plant;
using testsupport::Planted;
using testsupport::PlantedCase;
using testsupport::ScratchDirectory;

// Only for a run that hangs: the longest here ends in some seconds.
constexpr std::chrono::seconds kGenerousTimeout{120};

// One kind of output file: the program that writes it and how, and the name
// things are planted at.
struct OutputKind {
  const char* name;
  const char* program;
  // The arguments for writing into `folder`; `untilStopped` for a run that
  // goes on until it is stopped (a minute at least).
  std::function<std::vector<std::string>(const fs::path& folder, bool untilStopped)> arguments;
  // Where a planted thing stands in its way.
  const char* planted;
  // What shows that the run's own writing has begun.
  const char* started;
};

std::vector<std::string> IntroRun(const fs::path& folder, const std::string& record,
                                  bool untilStopped) {
  std::vector<std::string> arguments = {"--headless", "--seed", "1", "--dir", folder.string()};
  arguments.insert(arguments.end(), {"--record", (folder / record).string()});
  if (untilStopped) {
    arguments.insert(arguments.end(), {"--max-time", "100000"});
  } else {
    arguments.insert(arguments.end(), {"--key-at", "3"});
  }
  return arguments;
}

const std::vector<OutputKind>& OutputKinds() {
  static const std::vector<OutputKind> kinds = {
      {"a folder recording", INTRO_PROGRAM,
       [](const fs::path& f, bool l) { return IntroRun(f, "rec", l); }, "rec/frames.tsv",
       "rec/frame-000001.png"},
      {"a .mkv", INTRO_PROGRAM, [](const fs::path& f, bool l) { return IntroRun(f, "run.mkv", l); },
       "run.mkv", "run.mkv.part"},
      {"a .mp4", INTRO_PROGRAM, [](const fs::path& f, bool l) { return IntroRun(f, "run.mp4", l); },
       "run.mp4", "run.mp4.part"},
      {"hscwav's WAV", HSCWAV,
       [](const fs::path& f, bool l) {
         return std::vector<std::string>{SHIPPED_MODULE, (f / "out.wav").string(), "--seconds",
                                         l ? "3600" : "60"};
       },
       "out.wav", "out.wav.part"},
  };
  return kinds;
}

struct Ending {
  int code = -1000;  // -1000: it did not end
  std::string err;
};

Launch In(const OutputKind& kind, const fs::path& folder, const fs::path& logs, bool untilStopped) {
  Launch launch;
  launch.arguments = kind.arguments(folder, untilStopped);
  launch.errorFile = logs / "stderr.txt";
  return launch;
}

Ending Finish(Child& run, const fs::path& logs) {
  return {run.Wait(kGenerousTimeout).value_or(-1000), Content(logs / "stderr.txt")};
}

// Asleep until `path` is there or the run has ended; false then.
bool WaitFor(const fs::path& path, Child& run) {
  const auto deadline = std::chrono::steady_clock::now() + kGenerousTimeout;
  while (!fs::exists(fs::symlink_status(path))) {
    if (run.Wait(std::chrono::milliseconds(10)) || std::chrono::steady_clock::now() > deadline) {
      return false;
    }
  }
  return true;
}

// No partial file anywhere in `folder`, and no name of a complete output.
void ExpectNothingThatLooksComplete(const fs::path& folder, const OutputKind& kind) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
  }
  // A folder recording is complete when it has its index.
  for (const char* name : {"rec/frames.tsv", "run.mkv", "run.mp4", "out.wav"}) {
    if (std::string(kind.planted) != name) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name))) << name;
    }
  }
}

// Who runs the program: this account, and, when that is root, an ordinary
// user in a folder of its own where root planted the things.
std::vector<std::optional<uid_t>> Accounts() {
  if (geteuid() != 0) return {std::nullopt};
  return {std::nullopt, testsupport::kOrdinaryUser};
}

TEST(OutputFileRun, WhatStandsAtTheNameStaysAndTheRunEndsWith1) {
  for (const std::optional<uid_t> user : Accounts()) {
    for (const OutputKind& kind : OutputKinds()) {
      for (const PlantedCase& planted : kPlanted) {
        SCOPED_TRACE(std::string(kind.name) + ", planted " + planted.name +
                     (user ? ", as an ordinary user" : ""));
        ScratchDirectory scratch;
        ScratchDirectory logs;
        const fs::path at = scratch.path() / kind.planted;
        fs::create_directories(at.parent_path());
        if (user) {
          ASSERT_EQ(chown(scratch.path().c_str(), *user, *user), 0);
          ASSERT_EQ(chown(at.parent_path().c_str(), *user, *user), 0);
        }
        const fs::path elsewhere = logs.path() / "elsewhere";
        if (!Plant(planted.planted, at, elsewhere)) continue;
        const std::string before = Describe(at);
        const std::string elsewhereBefore = Describe(elsewhere);
        Launch launch = In(kind, scratch.path(), logs.path(), false);
        launch.user = user;
        Child run(kind.program, launch);
        const Ending ending = Finish(run, logs.path());
        EXPECT_EQ(ending.code, 1) << ending.err;
        EXPECT_EQ(Describe(at), before);
        EXPECT_EQ(Describe(elsewhere), elsewhereBefore);
        EXPECT_EQ(ending.err.find("wrote"), std::string::npos) << ending.err;
        ExpectNothingThatLooksComplete(scratch.path(), kind);
      }
    }
  }
}

// A record folder that is a link: nothing lands where it leads.
TEST(OutputFileRun, ARecordFolderThatIsALinkIsNotFollowed) {
  ScratchDirectory scratch;
  ScratchDirectory elsewhere;
  fs::create_directory_symlink(elsewhere.path(), scratch.path() / "rec");
  ScratchDirectory logs;
  Child run(INTRO_PROGRAM, In(OutputKinds()[0], scratch.path(), logs.path(), false));
  const Ending ending = Finish(run, logs.path());
  EXPECT_EQ(ending.code, 1) << ending.err;
  EXPECT_NE(ending.err.find("is a symbolic link"), std::string::npos) << ending.err;
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

// What appears at the name while the run writes stays as it is; the run
// ends with 1 and leaves no partial file.
TEST(OutputFileRun, ANameTakenDuringTheRunStays) {
  for (const OutputKind& kind : OutputKinds()) {
    SCOPED_TRACE(kind.name);
    ScratchDirectory scratch;
    ScratchDirectory logs;
    Child run(kind.program, In(kind, scratch.path(), logs.path(), false));
    ASSERT_TRUE(WaitFor(scratch.path() / kind.started, run)) << Content(logs.path() / "stderr.txt");
    std::ofstream(scratch.path() / kind.planted) << "appeared";
    const Ending ending = Finish(run, logs.path());
    EXPECT_EQ(ending.code, 1) << ending.err;
    EXPECT_EQ(Content(scratch.path() / kind.planted), "appeared");
    EXPECT_EQ(ending.err.find("wrote " + (scratch.path() / kind.planted).string()),
              std::string::npos)
        << ending.err;
    ExpectNothingThatLooksComplete(scratch.path(), kind);
  }
}

struct Stop {
  const char* name;
  int signal;  // 0: the bound on machine time
  int code;
};
constexpr Stop kStops[] = {{"SIGINT", SIGINT, 130},
                           {"SIGTERM", SIGTERM, 143},
                           {"SIGHUP", SIGHUP, 129},
                           {"the bound", 0, 1}};

// A run stopped while it writes leaves nothing that looks complete and
// never says "wrote"; a folder keeps the frames it has but no frames.tsv.
TEST(OutputFileRun, AStoppedRunLeavesNothingThatLooksComplete) {
  for (const OutputKind& kind : OutputKinds()) {
    for (const Stop& stop : kStops) {
      // hscwav has no bound on machine time.
      if (stop.signal == 0 && std::string(kind.program) == HSCWAV) continue;
      SCOPED_TRACE(std::string(kind.name) + ", " + stop.name);
      ScratchDirectory scratch;
      ScratchDirectory logs;
      Launch launch = In(kind, scratch.path(), logs.path(), stop.signal != 0);
      if (stop.signal == 0) launch.arguments.insert(launch.arguments.end(), {"--max-time", "2"});
      Child run(kind.program, launch);
      if (stop.signal != 0) {
        ASSERT_TRUE(WaitFor(scratch.path() / kind.started, run))
            << Content(logs.path() / "stderr.txt");
        run.Signal(stop.signal);
      }
      const Ending ending = Finish(run, logs.path());
      EXPECT_EQ(ending.code, stop.code) << ending.err;
      EXPECT_EQ(ending.err.find("wrote"), std::string::npos) << ending.err;
      ExpectNothingThatLooksComplete(scratch.path(), kind);
      // Nor its screen or sound.
      EXPECT_FALSE(fs::exists(scratch.path() / "rec" / "screen.txt"));
      EXPECT_FALSE(fs::exists(scratch.path() / "rec" / "audio.wav"));
    }
  }
}

// Two runs recording one name at once: the second one's partial file cannot
// be made, so it ends at once, and the first one's file comes out whole.
TEST(OutputFileRun, OfTwoRunsWritingOneNameTheSecondIsRefusedAtOnce) {
  for (const OutputKind& kind : OutputKinds()) {
    SCOPED_TRACE(kind.name);
    ScratchDirectory scratch;
    ScratchDirectory firstLogs;
    ScratchDirectory secondLogs;
    Child first(kind.program, In(kind, scratch.path(), firstLogs.path(), false));
    ASSERT_TRUE(WaitFor(scratch.path() / kind.started, first));
    Child second(kind.program, In(kind, scratch.path(), secondLogs.path(), false));
    const Ending refused = Finish(second, secondLogs.path());
    EXPECT_EQ(refused.code, 1) << refused.err;
    EXPECT_EQ(refused.err.find("wrote"), std::string::npos) << refused.err;
    // It is still running: the second run was refused while it wrote.
    EXPECT_FALSE(first.Wait(std::chrono::milliseconds(0)));
    const Ending won = Finish(first, firstLogs.path());
    EXPECT_EQ(won.code, 0) << won.err;
    if (std::string(kind.started).starts_with("rec/")) {
      EXPECT_TRUE(fs::exists(scratch.path() / "rec" / "frames.tsv"));
    } else {
      // The first run's file, whole: its container's signature, and the size
      // its writer gave it.
      const std::string file = Content(scratch.path() / kind.planted);
      EXPECT_GT(file.size(), 100'000u);
      EXPECT_TRUE(file.starts_with("\x1A\x45\xDF\xA3") || file.substr(4, 4) == "ftyp" ||
                  file.starts_with("RIFF"))
          << file.substr(0, 8);
    }
  }
}

}  // namespace
