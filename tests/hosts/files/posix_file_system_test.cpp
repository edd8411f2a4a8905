// The run time's files on the host's disk: what reaches the directory, and
// what the host's failures become.
#include "hosts/files/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/machine.h"
#include "tests/support/scratch_directory.h"

namespace hosts {
namespace {

namespace fs = std::filesystem;

using namespace platform;
using testsupport::ScratchDirectory;

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() : disk(scratch.path().string()), machine(clock, {}) {
    machine.AttachDisk(&disk);
    machine.dos().SetHostTerminal(&out);
  }

  // Runs `body`, which must end the process; returns the exit code.
  template <typename Body>
  int ExitCodeOf(Body body) {
    try {
      body();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "the process did not end";
    return -1;
  }

  ScratchDirectory scratch;
  PosixFileSystem disk;
  VirtualClock clock;
  Machine machine;
  std::ostringstream out;
  Runtime& runtime = machine.runtime();
};

TEST_F(RuntimeTest, WrittenBytesComeBackWithTheirLength) {
  FileHandle file = runtime.Rewrite("TeMP.FLi");
  for (int i = 0; i < 1000; ++i) runtime.WriteByte(file, static_cast<std::uint8_t>(i * 7));
  runtime.Close(file);
  auto input = runtime.Reset("TeMP.FLi");
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(runtime.FileSize(*input), 1000u);
  std::vector<std::uint8_t> back(1000);
  runtime.BlockRead(*input, back.data(), 1000);
  runtime.Close(*input);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(back[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(i * 7));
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
  const std::vector<int> codes = testsupport::RunAsOrdinaryUser(scratch.path(), [&] {
    VirtualClock clock;
    PosixFileSystem disk(scratch.path().string());
    Machine machine(clock, {});
    machine.AttachDisk(&disk);
    std::ostringstream out;
    machine.dos().SetHostTerminal(&out);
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
  for (const Case& c :
       {Case{ENOENT, false, 2}, Case{ENOTDIR, false, 3}, Case{EMFILE, true, 4},
        Case{ENFILE, false, 4}, Case{EACCES, true, 5}, Case{EPERM, true, 5}, Case{ELOOP, true, 5},
        Case{EISDIR, true, 5}, Case{ENOSPC, true, 101}, Case{EFBIG, true, 101},
        Case{EROFS, true, 150}, Case{EIO, false, 152}, Case{ENXIO, false, 152}}) {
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
  EXPECT_FALSE(runtime.Reset("TeMP.FLi").has_value());
}

TEST_F(RuntimeTest, AFileSizeLimitIsAPartialWrite101) {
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
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(code, 101);
  // The part that was taken stays on disk.
  EXPECT_EQ(fs::file_size(scratch.path() / "big"), 100u);
}

TEST_F(RuntimeTest, TooManyOpenFilesIsError4) {
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  std::vector<FileHandle> open;
  rlimit few = saved;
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
  disk.RemoveFilesCreatedByThisRun();
  EXPECT_FALSE(fs::exists(scratch.path() / "TeMP.FLi"));
  EXPECT_TRUE(fs::exists(scratch.path() / "other"));
}

}  // namespace
}  // namespace hosts
