/*
 * Checks a Machine's runtime against the real file system and real process limits, along with its
 * random draws, error reports, errno mapping and heap accounting. Most file tests use a fixture
 * whose machine has a scratch directory as its current directory, so a plain name given to
 * Rewrite, Reset or Erase can be checked there through std::filesystem. A fatal runtime error
 * surfaces as a ProgramExit exception carrying the exit code, while its report goes to the stream
 * set as standard output, so a test can examine both and carry on.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "machine_fixture.h"
#include "tests/support/scratch_directory.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using testsupport::ScratchDirectory;

MachineConfig InDirectory(const fs::path& directory) {
  MachineConfig config;
  config.currentDirectory = directory.string();
  return config;
}

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() : machine(clock, InDirectory(scratch.path())) {
    machine.runtime().SetStandardOutput(&out);
  }

  // Runs `body`, which must end the process; returns the exit code.
  template <typename Body>
  int ExitCodeOf(Body body) {
    // Another kind of exception passes through and fails the test. The -1 below matches no
    // expected code, so the caller's comparison fails too.
    try {
      body();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "the process did not end";
    return -1;
  }

  // Order matters: machine is constructed from scratch.path() and clock, so both come before it,
  // and runtime binds to machine, so it comes after.
  ScratchDirectory scratch;
  VirtualClock clock;
  Machine machine;
  std::ostringstream out;
  Runtime& runtime = machine.runtime();
};

TEST(Random, FirstDrawsForAKnownSeed) {
  VirtualClock clock;
  Machine machine(clock, {});
  machine.runtime().SetRandSeed(12345);
  std::vector<int> draws;
  for (int i = 0; i < 6; ++i) draws.push_back(machine.runtime().Random(600));
  EXPECT_EQ(draws, (std::vector<int>{231, 173, 47, 332, 380, 204}));
  machine.runtime().SetRandSeed(0xFFFFFFFF);
  // The draw agrees with scaling the advanced state: 4160191484 * 65535 / 2^32 is about 63478.5,
  // cut to 63478. RandSeed then returns that advanced state, not the seed set.
  EXPECT_EQ(machine.runtime().Random(65535), 63478);
  EXPECT_EQ(machine.runtime().RandSeed(), 4160191484u);
}

TEST(Random, ManyDrawsAtOnceAreTheDrawsOneByOne) {
  for (const std::uint32_t start : {0u, 1u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
    for (const std::uint16_t n : {std::uint16_t{2}, std::uint16_t{3}}) {
      std::uint32_t oneByOne = start;
      std::uint32_t expected = 0;
      // Bit i is set when draw i gives 0, so bit 0 stands for the first draw. ZeroDraws must build
      // the same mask and leave the seed where twenty single draws leave it, or later draws would
      // diverge.
      for (int i = 0; i < 20; ++i) expected |= static_cast<std::uint32_t>(random::Draw(oneByOne, n) == 0) << i;
      std::uint32_t atOnce = start;
      EXPECT_EQ(random::ZeroDraws<20>(atOnce, n), expected) << start << " " << n;
      EXPECT_EQ(atOnce, oneByOne);
    }
    std::uint32_t one = start;
    std::uint32_t stepped = start;
    EXPECT_EQ(random::ZeroDraws<1>(one, 2), random::Draw(stepped, 2) == 0 ? 1u : 0u);
    EXPECT_EQ(one, stepped);
  }
}

TEST(Random, RandomizeTakesTheHostSeedOrTheTimeOfDay) {
  VirtualClock clock;
  MachineConfig fixed;
  fixed.fixedSeed = true;
  fixed.seed = 77;
  Machine a(clock, fixed);
  a.runtime().Randomize();
  EXPECT_EQ(a.runtime().RandSeed(), 77u);

  MachineConfig timeOfDay;
  // 13:45:07.89
  timeOfDay.timeOfDayAtStart = ((13 * 60 + 45) * 60 + 7) * kNanosPerSecond + 890 * kNanosPerMillisecond;
  Machine b(clock, timeOfDay);
  b.runtime().Randomize();
  // Hour, minute, second and hundredths take one byte each from the top down; the 890 milliseconds
  // become 89 hundredths.
  EXPECT_EQ(b.runtime().RandSeed(), (13u << 24) | (45u << 16) | (7u << 8) | 89u);
}

TEST(ErrorReport, HasTheExactFormAndAStableLocation) {
  const auto here = std::source_location::current();
  const std::string report = RuntimeErrorReport(5, here);
  // "Runtime error 005 at XXXX:YYYY.\r\n" with upper-case hexadecimal digits.
  ASSERT_EQ(report.size(), 33u) << report;
  EXPECT_TRUE(report.starts_with("Runtime error 005 at "));
  EXPECT_TRUE(report.ends_with(".\r\n"));
  EXPECT_EQ(report[25], ':');
  for (std::size_t i : {21u, 22u, 23u, 24u, 26u, 27u, 28u, 29u}) {
    EXPECT_NE(std::string_view("0123456789ABCDEF").find(report[i]), std::string_view::npos) << report;
  }
  EXPECT_EQ(report, RuntimeErrorReport(5, here));
  char line[8];
  // The full stop ties the match to the second group of digits; without it the line number could
  // match in the first.
  std::snprintf(line, sizeof line, "%04X.", static_cast<unsigned>(here.line()));
  EXPECT_NE(report.find(line), std::string::npos);
}

TEST_F(RuntimeTest, WrittenBytesComeBackWithTheirLength) {
  FileHandle file = runtime.Rewrite("TeMP.FLi");
  // The product wraps at 256, so i = 37 writes 259 - 256 = 3. As 7 is odd, the 1000 bytes include
  // every byte value, zero and line ends among them.
  for (int i = 0; i < 1000; ++i) runtime.WriteByte(file, static_cast<std::uint8_t>(i * 7));
  runtime.Close(file);
  auto input = runtime.Reset("TeMP.FLi");
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(runtime.FileSize(*input), 1000u);
  std::vector<std::uint8_t> back(1000);
  runtime.BlockRead(*input, back.data(), 1000);
  runtime.Close(*input);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(back[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(i * 7));
  runtime.Erase("TeMP.FLi");
  EXPECT_FALSE(fs::exists(scratch.path() / "TeMP.FLi"));
}

TEST_F(RuntimeTest, RewriteTruncatesAnExistingFile) {
  std::ofstream(scratch.path() / "old") << "a long earlier content";
  FileHandle file = runtime.Rewrite("old");
  runtime.WriteByte(file, 'x');
  runtime.Close(file);
  EXPECT_EQ(fs::file_size(scratch.path() / "old"), 1u);
}

TEST_F(RuntimeTest, OpenForReadingReportsInsteadOfEnding) {
  // Unlike Rewrite, Reset does not end the process when the open fails: it returns an empty
  // optional and the code waits in IoResult.
  EXPECT_FALSE(runtime.Reset("missing").has_value());
  EXPECT_EQ(runtime.IoResult(), 2);
  EXPECT_TRUE(out.str().empty());
}

TEST_F(RuntimeTest, AShortReadIsError100) {
  std::ofstream(scratch.path() / "short") << "abc";
  auto file = runtime.Reset("short");
  ASSERT_TRUE(file.has_value());
  std::uint8_t buffer[10];
  EXPECT_EQ(ExitCodeOf([&] { runtime.BlockRead(*file, buffer, 10); }), 100);
  EXPECT_TRUE(out.str().starts_with("Runtime error 100 at "));
  runtime.Close(*file);
}

TEST(FileErrors, AReadOnlyFileOrDirectoryIsAccessDenied5) {
  ScratchDirectory scratch;
  // Root ignores permission bits, so the refusals need an ordinary user. The body hands its
  // findings back as integers, which are compared outside it.
  const std::vector<int> codes = testsupport::RunAsOrdinaryUser(scratch.path(), [&] {
    VirtualClock clock;
    Machine machine(clock, InDirectory(scratch.path()));
    std::ostringstream out;
    machine.runtime().SetStandardOutput(&out);
    auto exitCode = [&](const char* name) {
      try {
        machine.runtime().Rewrite(name);
      } catch (const ProgramExit& exit) {
        return exit.code;
      }
      return -1;
    };
    std::ofstream(scratch.path() / "readonly") << "x";
    fs::permissions(scratch.path() / "readonly", fs::perms::owner_read);
    const int file = exitCode("readonly");
    const bool reported = out.str().starts_with("Runtime error 005 at ");
    // Without write permission no entry can be created, while execute still lets names be looked
    // up. Full rights return below so that the directory can be emptied.
    fs::permissions(scratch.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const int directory = exitCode("new");
    fs::permissions(scratch.path(), fs::perms::owner_all);
    return std::vector<int>{file, directory, reported ? 1 : 0};
  });
  EXPECT_EQ(codes, (std::vector<int>{5, 5, 1}));
}

TEST(FileErrors, HostFailuresMapToTheRunTimesNumbers) {
  struct Case {
    int hostErrno;
    bool writing;
    int code;
  };
  for (const Case& c : {Case{ENOENT, false, 2}, Case{ENOTDIR, false, 3}, Case{EMFILE, true, 4},
                        Case{ENFILE, false, 4}, Case{EACCES, true, 5}, Case{EPERM, true, 5},
                        Case{ELOOP, true, 5}, Case{EISDIR, true, 5}, Case{ENOSPC, true, 101},
                        Case{EFBIG, true, 101}, Case{EROFS, true, 150}, Case{EIO, false, 152},
                        Case{ENXIO, false, 152}}) {
    EXPECT_EQ(DosErrorFromErrno(c.hostErrno, c.writing), c.code) << c.hostErrno;
  }
}

TEST_F(RuntimeTest, ALinkIsNeverFollowedNorItsTargetTouched) {
  std::ofstream(scratch.path() / "precious") << "keep me";
  fs::create_symlink(scratch.path() / "precious", scratch.path() / "TeMP.FLi");
  EXPECT_EQ(ExitCodeOf([&] { runtime.Rewrite("TeMP.FLi"); }), 5);
  EXPECT_EQ(fs::file_size(scratch.path() / "precious"), 7u);
  EXPECT_FALSE(runtime.Reset("TeMP.FLi").has_value());
  runtime.Erase("TeMP.FLi");
  EXPECT_TRUE(fs::exists(scratch.path() / "precious"));
}

TEST_F(RuntimeTest, AFileSwappedInAfterWritingIsNotReadBack) {
  FileHandle file = runtime.Rewrite("TeMP.FLi");
  runtime.WriteByte(file, 1);
  runtime.Close(file);
  fs::remove(scratch.path() / "TeMP.FLi");
  std::ofstream(scratch.path() / "TeMP.FLi") << "impostor";
  // The name exists again, but the file behind it is not the one this run wrote, so a matching
  // name alone does not satisfy Reset.
  EXPECT_FALSE(runtime.Reset("TeMP.FLi").has_value());
}

TEST_F(RuntimeTest, AFileSizeLimitIsAPartialWrite101) {
  // By default SIGXFSZ kills the process; when ignored, it lets the write past the limit fail with
  // EFBIG, which the table above maps to 101.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  FileHandle file = runtime.Rewrite("big");
  const int code = ExitCodeOf([&] {
    for (int i = 0; i < 1000; ++i) runtime.WriteByte(file, 0);
  });
  // The limit is put back before the expectations, since a failure message going to a log file
  // would be subject to it too.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(code, 101);
  // The part that was taken stays on disk.
  EXPECT_EQ(fs::file_size(scratch.path() / "big"), 100u);
}

TEST_F(RuntimeTest, TooManyOpenFilesIsError4) {
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  // Declared outside the lambda so that the handles opened before the error survive the exception
  // and can be closed.
  std::vector<FileHandle> open;
  rlimit few = saved;
  // Descriptors already open count towards the 32, so the index at which Rewrite fails is not
  // fixed, but 64 tries must reach it.
  few.rlim_cur = 32;
  setrlimit(RLIMIT_NOFILE, &few);
  const int code = ExitCodeOf([&] {
    for (int i = 0; i < 64; ++i) {
      std::string name = "f";
      name += std::to_string(i);  // not "f" + ...: GCC 12 at -O3 warns falsely of overlap
      open.push_back(runtime.Rewrite(name));
    }
  });
  setrlimit(RLIMIT_NOFILE, &saved);
  for (FileHandle& f : open) runtime.Close(f);
  EXPECT_EQ(code, 4);
}

TEST_F(RuntimeTest, RemovingTheRunsFilesLeavesOthersAlone) {
  FileHandle file = runtime.Rewrite("TeMP.FLi");
  runtime.Close(file);
  std::ofstream(scratch.path() / "other") << "x";
  runtime.RemoveFilesCreatedByThisRun();
  EXPECT_FALSE(fs::exists(scratch.path() / "TeMP.FLi"));
  EXPECT_TRUE(fs::exists(scratch.path() / "other"));
}

TEST(Heap, AnEmptyHeapIsError203AndFreeingGivesBack) {
  VirtualClock clock;
  MachineConfig config;
  config.heapBytes = 20000;
  Machine machine(clock, config);
  std::ostringstream out;
  machine.runtime().SetStandardOutput(&out);
  // 20000 - 15413 leaves 4587 bytes, too few for the second block of the same size.
  HeapBlock block = machine.runtime().GetMem(15413);
  EXPECT_EQ(machine.runtime().HeapInUse(), 15413u);
  try {
    machine.runtime().GetMem(15413);
    FAIL();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 203);
  }
  // The caller states the size again when freeing. Reaching 0 afterwards also shows that the
  // refused request was not counted.
  machine.runtime().FreeMem(block, 15413);
  EXPECT_EQ(machine.runtime().HeapInUse(), 0u);
  EXPECT_TRUE(out.str().starts_with("Runtime error 203 at "));
}

}  // namespace
}  // namespace platform
