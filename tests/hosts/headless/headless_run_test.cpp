// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the built intro program headless, as a user or a script would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

Result RunIntro(const std::string& arguments, const fs::path& scratch,
                const std::string& launcher = "") {
  const fs::path outFile = scratch / "stdout.txt";
  const fs::path errFile = scratch / "stderr.txt";
  const std::string command = launcher + std::string(INTRO_PROGRAM) + " " + arguments + " >" +
                              outFile.string() + " 2>" + errFile.string() + " </dev/null";
  const int status = std::system(command.c_str());
  Result result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  result.out = slurp(outFile);
  result.err = slurp(errFile);
  return result;
}

TEST(HeadlessRun, RecordsFramesAudioAndTheFinalScreen) {
  testsupport::ScratchDirectory scratch;
  const fs::path record = scratch.path() / "rec";
  const Result r = RunIntro("--headless --seed 1 --key-at 7 --dir " + scratch.path().string() +
                                " --record " + record.string() + " --rate 22050",
                            scratch.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  // Every file written is named on standard error.
  EXPECT_NE(r.err.find((record / "audio.wav").string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find((record / "screen.txt").string()), std::string::npos);
  EXPECT_FALSE(fs::exists(scratch.path() / "TeMP.FLi"));

  // One frame every 14.27 ms of machine time, text and graphics alike.
  std::ifstream index(record / "frames.tsv");
  std::string line;
  std::getline(index, line);
  EXPECT_EQ(line, "frame\ttime_ns\tmode\thash");
  int frames = 0;
  std::set<std::string> modes;
  long long lastTime = 0;
  while (std::getline(index, line)) {
    std::istringstream fields(line);
    int n = 0;
    long long time = 0;
    std::string mode;
    fields >> n >> time >> mode;
    ASSERT_EQ(n, frames);
    modes.insert(mode);
    lastTime = time;
    ++frames;
  }
  EXPECT_EQ(modes, (std::set<std::string>{"13h", "text"}));
  EXPECT_TRUE(fs::exists(record / "frame-000000.png"));
  EXPECT_TRUE(
      fs::exists(record / ("frame-" + std::string(6 - std::to_string(frames - 1).size(), '0') +
                           std::to_string(frames - 1) + ".png")));
  EXPECT_NEAR(static_cast<double>(lastTime) / frames, 14.268e6, 0.2e6);

  // The audio covers the whole run: 22,050 samples a second, 16-bit mono.
  const auto wavBytes = fs::file_size(record / "audio.wav");
  EXPECT_NEAR(static_cast<double>(wavBytes - 44) / 2 / 22050, static_cast<double>(lastTime) / 1e9,
              0.1);

  // The screen the PC is left with: the credits, and DOS's prompt below the
  // cursor's last place, with the cursor after it.
  std::ifstream screen(record / "screen.txt");
  std::string header;
  std::vector<std::string> rows(25);
  std::getline(screen, header);
  for (std::string& row : rows) std::getline(screen, row);
  EXPECT_NE(header.find("cursor at column 5 row 11, scan lines 12-13;"), std::string::npos)
      << header;
  EXPECT_EQ(rows[1].substr(0, 17), "CoDeD BY ZELMoRUK");
  EXPECT_EQ(rows[10].substr(0, 5), "C:\\> ");
}

TEST(HeadlessRun, RefusesToOverwriteARecording) {
  testsupport::ScratchDirectory scratch;
  fs::create_directory(scratch.path() / "rec");
  std::ofstream(scratch.path() / "rec" / "screen.txt") << "earlier";
  const Result r = RunIntro("--headless --seed 1 --key-at 7 --dir " + scratch.path().string() +
                                " --record " + (scratch.path() / "rec").string(),
                            scratch.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("already holds a recording"), std::string::npos) << r.err;
}

// A folder someone else can write into may hold links by the recording's
// names: one to a file of the user's would be overwritten, a dangling one
// would create a file elsewhere. Either is refused before the intro starts,
// like an earlier recording's file, whatever its frame number.
TEST(HeadlessRun, RefusesARecordingFolderWithFilesOrLinksByItsNames) {
  enum class Planted { kFile, kLinkToAFile, kDanglingLink };
  struct Kind {
    Planted planted;
    const char* label;
  };
  for (const char* name :
       {"frame-000000.png", "frame-000001.png", "frames.tsv", "audio.wav", "screen.txt"}) {
    for (const auto [planted, label] :
         {Kind{Planted::kFile, "a file"}, Kind{Planted::kLinkToAFile, "a link to a file"},
          Kind{Planted::kDanglingLink, "a dangling link"}}) {
      SCOPED_TRACE(std::string(name) + " as " + label);
      testsupport::ScratchDirectory scratch;
      const fs::path record = scratch.path() / "rec";
      const fs::path target =
          planted == Planted::kFile ? record / name : scratch.path() / "outside";
      fs::create_directory(record);
      if (planted != Planted::kDanglingLink) std::ofstream(target) << "the user's own";
      if (planted != Planted::kFile) fs::create_symlink(target, record / name);

      const Result r = RunIntro("--headless --seed 1 --key-at 7 --dir " + scratch.path().string() +
                                    " --record " + record.string(),
                                scratch.path());
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(r.err.find(planted == Planted::kFile
                               ? std::string("already holds a recording (") + name + ")"
                               : std::string("link named ") + name),
                std::string::npos)
          << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
      if (planted == Planted::kDanglingLink) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
      } else {
        std::ifstream in(target);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "the user's own");
      }
      // Nothing of a recording was started beside what was planted.
      EXPECT_EQ(std::distance(fs::directory_iterator(record), fs::directory_iterator()), 1);
    }
  }
}

TEST(HeadlessRun, ARunThatNeverEndsStopsAtItsBoundWithADiagnostic) {
  testsupport::ScratchDirectory scratch;
  const Result r = RunIntro("--headless --seed 1 --max-time 10 --dir " + scratch.path().string(),
                            scratch.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("--key-at"), std::string::npos) << r.err;
}

TEST(HeadlessRun, CtrlCEndsTheRunAtOnceWith130) {
  testsupport::ScratchDirectory scratch;
  const Result r =
      RunIntro("--headless --seed 1 --max-time 100000 --dir " + scratch.path().string(),
               scratch.path(), "timeout --preserve-status -s INT 1 ");
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_FALSE(fs::exists(scratch.path() / "TeMP.FLi"));
}

TEST(CommandLine, HelpVersionAndBadUsage) {
  testsupport::ScratchDirectory scratch;
  const Result help = RunIntro("--help", scratch.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
  const Result version = RunIntro("-V", scratch.path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("intro "));
  const Result bad = RunIntro("--scale zero", scratch.path());
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.err.find("Try 'intro --help'"), std::string::npos) << bad.err;
}

// Outside its range a time does not convert to machine time, and a bound that
// rounds to 0 would be none: each is bad usage, told before anything runs.
// Each run has a key and a bound besides, so that one taken by mistake ends.
TEST(CommandLine, TimesOutOfRangeAreBadUsage) {
  testsupport::ScratchDirectory scratch;
  for (const char* arguments :
       {"--headless --key-at 7 --max-time 1e300", "--headless --key-at 7 --max-time 9.3e9",
        "--headless --key-at 7 --max-time 1e-10", "--headless --max-time 60 --key-at 1e300"}) {
    SCOPED_TRACE(arguments);
    const Result r =
        RunIntro(std::string(arguments) + " --dir " + scratch.path().string(), scratch.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(" to 1000000 seconds"), std::string::npos) << r.err;
  }
}

TEST(HeadlessRun, AFatalErrorReportsOnStandardOutputAndLeavesTheScreen) {
  testsupport::ScratchDirectory scratch;
  fs::create_directory(scratch.path() / "TeMP.FLi");
  const Result r =
      RunIntro("--headless --seed 1 --key-at 7 --dir " + scratch.path().string(), scratch.path());
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_TRUE(r.out.starts_with("Runtime error 005 at ")) << r.out;
  EXPECT_TRUE(r.out.ends_with(".\r\n"));
}

}  // namespace
