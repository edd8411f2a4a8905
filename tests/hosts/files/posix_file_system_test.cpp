// SPDX-License-Identifier: GPL-2.0-or-later
// The run time's files on the host's disk: what reaches the directory, and
// what the host's failures become.
#include "hosts/files/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/machine/machine.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/small_disk.h"
#include "tests/support/temporary_file_cases.h"

namespace hosts {
namespace {

namespace fs = std::filesystem;

using namespace platform;
using testsupport::ScratchDirectory;

// Gives each test a machine of its own on an empty scratch directory, with its terminal output
// caught in a string. A fatal run-time error arrives as a ProgramExit exception, so a test can
// read the exit code and go on.
class RuntimeTest : public ::testing::Test {
 protected:
  // The disk is opened on the scratch directory's path, and the machine runs on a virtual clock.
  RuntimeTest() : disk(scratch.path().string()), machine(clock, {}) {
    machine.AttachDisk(&disk);
    machine.AttachTerminal(&out);
  }

  // Runs `body`, which must end the process; returns the exit code.
  template <typename Body>
  int ExitCodeOf(Body body) {
    try {
      body();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    // A body that returns normally is a failure in itself; the -1 only gives the caller something
    // to compare.
    ADD_FAILURE() << "the process did not end";
    return -1;
  }

  // The order of these members matters: the disk needs the directory's path, the machine the
  // clock, and the runtime reference the machine. They are destroyed in reverse, so the machine
  // and the disk are gone before the directory is.
  ScratchDirectory scratch;
  PosixFileSystem disk;
  VirtualClock clock;
  Machine machine;
  std::ostringstream out;
  Runtime& runtime = machine.pc().runtime();
};

TEST_F(RuntimeTest, WrittenBytesComeBackWithTheirLength) {
  FileHandle file = runtime.Rewrite("TeMP.FLi");
  // Multiplying by 7 makes 256 different bytes before the values repeat, so lost or shifted bytes
  // show up.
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
  // One byte is left of the earlier content's many, so nothing of the old file stays behind the
  // new byte.
  EXPECT_EQ(fs::file_size(scratch.path() / "old"), 1u);
}

TEST_F(RuntimeTest, OpenForReadingReportsInsteadOfEnding) {
  EXPECT_FALSE(runtime.Reset("missing").has_value());
  // A missing file leaves 2 in IoResult and prints nothing, so the caller decides whether to go
  // on.
  EXPECT_EQ(runtime.IoResult(), 2);
  EXPECT_TRUE(out.str().empty());
}

TEST_F(RuntimeTest, AShortReadIsError100) {
  std::ofstream(scratch.path() / "short") << "abc";
  auto file = runtime.Reset("short");
  ASSERT_TRUE(file.has_value());
  std::uint8_t buffer[10];
  // Ten bytes are asked for and three are there: a short read ends the program and does not return
  // a count.
  EXPECT_EQ(ExitCodeOf([&] { runtime.BlockRead(*file, buffer, 10); }), 100);
  EXPECT_TRUE(out.str().starts_with("Runtime error 100 at "));
  // The exit is only an exception here, so the file is still open and has to be closed by the
  // test.
  runtime.Close(*file);
}

TEST(FileErrors, AReadOnlyFileOrDirectoryIsAccessDenied5) {
  ScratchDirectory scratch;
  // Root passes permission checks whatever the mode bits say, so the body runs as an ordinary user
  // and hands back its findings as numbers.
  const std::vector<int> codes = testsupport::RunAsOrdinaryUser(scratch.path(), [&] {
    VirtualClock clock;
    PosixFileSystem disk(scratch.path().string());
    Machine machine(clock, {});
    machine.AttachDisk(&disk);
    std::ostringstream out;
    machine.AttachTerminal(&out);
    // Returns -1 when Rewrite succeeds, which no expected code can match.
    auto exitCode = [&](const char* name) {
      try {
        machine.pc().runtime().Rewrite(name);
      } catch (const ProgramExit& exit) {
        return exit.code;
      }
      return -1;
    };
    std::ofstream(scratch.path() / "readonly") << "x";
    fs::permissions(scratch.path() / "readonly", fs::perms::owner_read);
    const int file = exitCode("readonly");
    const bool reported = out.str().starts_with("Runtime error 005 at ");
    // Without the write bit the directory can still be searched, but no new name can be made in
    // it.
    fs::permissions(scratch.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const int directory = exitCode("new");
    // The write bit is needed again, or the directory's contents could not be removed afterwards.
    fs::permissions(scratch.path(), fs::perms::owner_all);
    return std::vector<int>{file, directory, reported ? 1 : 0};
  });
  EXPECT_EQ(codes, (std::vector<int>{5, 5, 1}));
}

TEST(FileErrors, HostFailuresMapToTheRunTimesNumbers) {
  struct Case {
    int hostErrno;
    FileCall call;
    int code;
  };
  constexpr FileCall kRead = FileCall::kReading;
  constexpr FileCall kWrite = FileCall::kWriting;
  constexpr FileCall kName = FileCall::kNaming;
  // The same host error can mean different things by call. ENOSPC while writing is a partial
  // write, 101, but 5 when a name is being made. EIO is 152 when reading or naming and 101 when
  // writing.
  for (const Case& c : {
           Case{ENOENT, kRead, 2},
           Case{ENOTDIR, kRead, 3},
           Case{EMFILE, kWrite, 4},
           Case{ENFILE, kRead, 4},
           Case{EACCES, kWrite, 5},
           Case{EPERM, kWrite, 5},
           Case{ELOOP, kWrite, 5},
           Case{EISDIR, kWrite, 5},
           Case{ENOSPC, kWrite, 101},
           Case{EFBIG, kWrite, 101},
           Case{EROFS, kWrite, 150},
           Case{EIO, kRead, 152},
           Case{ENXIO, kRead, 152},
           Case{EIO, kWrite, 101},
           // A name that cannot be made or removed: a partial write is never
           // the answer, as no byte has moved.
           Case{ENOSPC, kName, 5},
           Case{EDQUOT, kName, 5},
           Case{ENXIO, kName, 5},
           Case{ENODEV, kName, 5},
           Case{EIO, kName, 152},
           Case{EROFS, kName, 150},
           Case{ENOENT, kName, 2},
           Case{ENOTDIR, kName, 3},
           Case{EMFILE, kName, 4},
           Case{EEXIST, kName, 5},
           Case{EWOULDBLOCK, kName, 5},
       }) {
    EXPECT_EQ(DosErrorFromErrno(c.hostErrno, c.call), c.code)
        << std::strerror(c.hostErrno) << " in call " << static_cast<int>(c.call);
  }
}

TEST_F(RuntimeTest, ALinkIsNeverFollowedNorItsTargetTouched) {
  std::ofstream(scratch.path() / "precious") << "keep me";
  fs::create_symlink(scratch.path() / "precious", scratch.path() / "TeMP.FLi");
  // A link under the name is refused with 5, and the seven bytes of "keep me" behind it must not
  // be truncated.
  EXPECT_EQ(ExitCodeOf([&] { runtime.Rewrite("TeMP.FLi"); }), 5);
  EXPECT_EQ(fs::file_size(scratch.path() / "precious"), 7u);
  EXPECT_FALSE(runtime.Reset("TeMP.FLi").has_value());
  // Runs outside ExitCodeOf, so a fatal error here would fail the test. Whatever happens to the
  // link, the file it points to must survive.
  runtime.Erase("TeMP.FLi");
  EXPECT_TRUE(fs::exists(scratch.path() / "precious"));
}

TEST_F(RuntimeTest, AFileSwappedInAfterWritingIsNotReadBack) {
  FileHandle file = runtime.Rewrite("TeMP.FLi");
  runtime.WriteByte(file, 1);
  runtime.Close(file);
  fs::remove(scratch.path() / "TeMP.FLi");
  std::ofstream(scratch.path() / "TeMP.FLi") << "impostor";
  // The name exists and can be read, yet it leads to another file than the one this run wrote, so
  // it counts as not openable.
  EXPECT_FALSE(runtime.Reset("TeMP.FLi").has_value());
}

TEST_F(RuntimeTest, AFileSizeLimitIsAPartialWrite101) {
  // By default SIGXFSZ kills the process when a file outgrows its limit. With the signal ignored,
  // the write fails with EFBIG, which becomes 101.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so the old value can be set again without special rights.
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  FileHandle file = runtime.Rewrite("big");
  const int code = ExitCodeOf([&] {
    for (int i = 0; i < 1000; ++i) runtime.WriteByte(file, 0);
  });
  // The limit holds for the whole process, so it is lifted before anything else, such as the
  // test's own report, is written.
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
  // With descriptors limited to numbers below 32, the 64 files cannot all be opened, whatever is
  // already in use.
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
  // The files opened before the failure are closed here; the one that failed never entered the
  // list.
  for (FileHandle& f : open) runtime.Close(f);
  EXPECT_EQ(code, 4);
}

TEST_F(RuntimeTest, RemovingTheRunsFilesLeavesOthersAlone) {
  FileHandle file = runtime.Rewrite("TeMP.FLi");
  runtime.Close(file);
  std::ofstream(scratch.path() / "other") << "x";
  // "other" was made around the disk object, so it is not one of the run's files even though it
  // lies in the same directory.
  disk.RemoveFilesCreatedByThisRun();
  EXPECT_FALSE(fs::exists(scratch.path() / "TeMP.FLi"));
  EXPECT_TRUE(fs::exists(scratch.path() / "other"));
}

// The temporary file of the intro, and every other thing that may stand under
// its name when the program starts.

using testsupport::Content;
using testsupport::kTemporaryFile;
// Enough bytes for the pattern to go through all 256 values more than three times, and few enough
// for one 16-bit block count.
constexpr int kBytes = 1000;

// The sequence starts 3, 10, 17 and wraps after 255 to 6. The offset of 3 keeps it from starting
// with 0, as an empty or zeroed area would.
std::uint8_t PatternByte(int i) { return static_cast<std::uint8_t>(i * 7 + 3); }

// The size must match exactly, so extra bytes after the pattern fail too. Checking it first also
// keeps the index in range.
bool HoldsThePattern(const fs::path& path) {
  const std::string bytes = Content(path);
  if (bytes.size() != kBytes) return false;
  for (int i = 0; i < kBytes; ++i) {
    if (static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]) != PatternByte(i)) {
      return false;
    }
  }
  return true;
}

// The code is padded to three digits, so 5 reads "Runtime error 005 at ".
std::string ReportStart(int code) {
  char start[32];
  std::snprintf(start, sizeof start, "Runtime error %03d at ", code);
  return start;
}

// One run of the program on the disk `directory`: its own machine, disk and
// terminal.
struct ProgramRun {
  // Unlike the fixture, this can be made several times in one test, to play two runs in one
  // directory or one after another.
  explicit ProgramRun(const fs::path& directory) : disk(directory.string()), machine(clock, {}) {
    machine.AttachDisk(&disk);
    machine.AttachTerminal(&out);
  }
  // The exit code with which `body` ends the process, 0 when it does not; a
  // fatal error must have been reported as the run time words it.
  int ExitCodeOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const ProgramExit& exit) {
      // The report has to be all the terminal shows: it starts with the error text and ends with a
      // full stop and a DOS line ending.
      reported = out.str().starts_with(ReportStart(exit.code)) && out.str().ends_with(".\r\n");
      return exit.code;
    }
    // A run that ends normally must have printed nothing at all.
    reported = out.str().empty();
    return 0;
  }
  // The handle comes back already closed; later steps open the file again by its name.
  FileHandle WriteThePattern() {
    FileHandle file = runtime.Rewrite(kTemporaryFile);
    for (int i = 0; i < kBytes; ++i) runtime.WriteByte(file, PatternByte(i));
    runtime.Close(file);
    return file;
  }
  // Reads the file back whole, as the module loader does; false when the
  // name cannot be opened (which the loader takes as no module).
  bool ReadsBackThePattern() {
    std::optional<FileHandle> input = runtime.Reset(kTemporaryFile);
    if (!input) return false;
    // The buffer takes the size the file reports, so a file of the wrong length is read without
    // error and then refused by the comparison below.
    std::vector<std::uint8_t> back(runtime.FileSize(*input));
    runtime.BlockRead(*input, back.data(), static_cast<std::uint16_t>(back.size()));
    runtime.Close(*input);
    if (back.size() != kBytes) return false;
    for (int i = 0; i < kBytes; ++i) {
      if (back[static_cast<std::size_t>(i)] != PatternByte(i)) return false;
    }
    return true;
  }

  // Declared in the order of need, as in the fixture: the clock before the machine that runs on
  // it, and the machine before the reference into it.
  VirtualClock clock;
  PosixFileSystem disk;
  Machine machine;
  std::ostringstream out;
  Runtime& runtime = machine.pc().runtime();
  bool reported = false;
};

// What the intro does with the file: writes it byte by byte, reads it back
// whole (going on without it when it cannot be opened) and deletes it. The
// exit code, whether the pattern came back, whether the report was right.
std::vector<int> UseTheTemporaryFile(const fs::path& directory) {
  ProgramRun run(directory);
  // Stays false when the write ends the program, as the rest of the body is then skipped.
  bool readBack = false;
  const int code = run.ExitCodeOf([&] {
    run.WriteThePattern();
    readBack = run.ReadsBackThePattern();
    run.runtime.Erase(kTemporaryFile);
  });
  return {code, readBack ? 1 : 0, run.reported ? 1 : 0};
}

// Each case as root, when the tests run as root, and as an ordinary user:
// the exit code, the report, whether the program read back what it wrote,
// and what is left on disk.
TEST(TemporaryFile, WhatStandsUnderItsNameAsRootAndAsAnOrdinaryUser) {
  for (const testsupport::NameCase& c : testsupport::NameCases()) {
    auto run = [&](const fs::path& d) {
      // Preparing is part of the run, so for an ordinary user the files are made under that user's
      // account as well.
      c.prepare(d);
      std::vector<int> use = UseTheTemporaryFile(d);
      // The check of what is left on disk is told whether the run ended normally, since a finished
      // run deletes its file and a refused one may have to leave things as they were.
      use.push_back(c.left(d, use[0] == 0) ? 1 : 0);
      return use;
    };
    if (geteuid() == 0) {
      ScratchDirectory scratch;
      // The four numbers are exit code, read back, reported correctly and left as expected. The
      // pattern is expected back exactly when the code is 0.
      EXPECT_EQ(run(scratch.path()), (std::vector<int>{c.asRoot, c.asRoot == 0, 1, 1}))
          << "as root: " << c.what;
    }
    // A fresh directory, as the run as root has already changed the other one.
    ScratchDirectory scratch;
    EXPECT_EQ(testsupport::RunAsOrdinaryUser(scratch.path(), [&] { return run(scratch.path()); }),
              (std::vector<int>{c.asUser, c.asUser == 0, 1, 1}))
        << "as an ordinary user: " << c.what;
  }
}

TEST(TemporaryFile, AnotherAccountsFileIsNeverTouched) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of two other accounts";
  // A directory like /tmp, shared by everyone, holding another account's
  // file that everyone may write.
  ScratchDirectory scratch;
  // With the sticky bit, a file in a directory open to everyone can be removed or renamed only by
  // its owner, the directory's owner or root.
  fs::permissions(scratch.path(), fs::perms::all | fs::perms::sticky_bit);
  const fs::path theirs = scratch.path() / kTemporaryFile;
  std::ofstream(theirs) << "theirs";
  // All permissions without the three execute bits is mode 0666, so the mode alone would allow
  // writing to this file.
  fs::permissions(theirs, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                             fs::perms::others_exec));
  // Has to differ from the account used below, or the file would be that user's own.
  constexpr uid_t kAnotherAccount = testsupport::kOrdinaryUser - 1;
  ASSERT_EQ(chown(theirs.c_str(), kAnotherAccount, kAnotherAccount), 0);
  auto use = [&] { return UseTheTemporaryFile(scratch.path()); };
  // Root could open and replace this file, so the 5 has to come from the ownership and not from
  // the host's permission checks.
  EXPECT_EQ(use(), (std::vector<int>{5, 0, 1})) << "as root";
  auto becomeOrdinary = [] { return testsupport::BecomeUser(testsupport::kOrdinaryUser); };
  // Giving up root cannot be taken back, so it happens in a child process. If the child brings no
  // result, the empty list fails the comparison.
  EXPECT_EQ(testsupport::RunInChild(becomeOrdinary, use).value_or(std::vector<int>{}),
            (std::vector<int>{5, 0, 1}))
      << "as an ordinary user";
  EXPECT_EQ(Content(theirs), "theirs");
}

TEST_F(RuntimeTest, TheFileIsItsOwnersAloneWhateverTheUmask) {
  // A umask of 0 removes no bits, so the mode seen below is exactly the one Rewrite asked for. The
  // umask belongs to the whole process, so it is put back at once.
  const mode_t saved = umask(0);
  FileHandle file = runtime.Rewrite(kTemporaryFile);
  umask(saved);
  runtime.Close(file);
  struct stat status {};
  // lstat looks at the name itself and would not follow a link.
  ASSERT_EQ(lstat((scratch.path() / kTemporaryFile).c_str(), &status), 0);
  // The mask drops the file type and keeps the permission and special bits, so an extra setuid or
  // sticky bit would fail as well.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(status.st_uid, geteuid());
}

TEST_F(RuntimeTest, RewritingItsOwnFileAgainStartsItAfresh) {
  FileHandle first = runtime.Rewrite(kTemporaryFile);
  runtime.WriteByte(first, 'x');
  runtime.Close(first);
  // Its own lock does not keep the run from its own file.
  FileHandle second = runtime.Rewrite(kTemporaryFile);
  for (int i = 0; i < kBytes; ++i) runtime.WriteByte(second, PatternByte(i));
  runtime.Close(second);
  // The 'x' of the first round must be gone: one byte too many or a wrong first byte would fail
  // here.
  EXPECT_TRUE(HoldsThePattern(scratch.path() / kTemporaryFile));
  runtime.Erase(kTemporaryFile);
  EXPECT_FALSE(fs::exists(scratch.path() / kTemporaryFile));
}

TEST(TemporaryFile, ASecondRunGivesWayToTheOneThatHoldsTheFile) {
  ScratchDirectory scratch;
  const fs::path name = scratch.path() / kTemporaryFile;
  // Held by pointer so that the first run can be ended in the middle of the test.
  auto first = std::make_unique<ProgramRun>(scratch.path());
  first->WriteThePattern();

  ProgramRun second(scratch.path());
  // The first run has closed its file but not ended, and that is enough to keep the second one
  // out.
  EXPECT_EQ(second.ExitCodeOf([&] { second.runtime.Rewrite(kTemporaryFile); }), 5);
  EXPECT_TRUE(second.reported) << second.out.str();
  // The refusal must come before anything is truncated, so the first run can still read back all
  // it wrote.
  EXPECT_TRUE(HoldsThePattern(name));
  EXPECT_TRUE(first->ReadsBackThePattern());

  // A run that ended on a fatal error leaves its file (and its lock goes
  // with the process): the next run replaces it.
  first.reset();
  ProgramRun third(scratch.path());
  EXPECT_EQ(third.ExitCodeOf([&] {
    third.WriteThePattern();
    EXPECT_TRUE(third.ReadsBackThePattern());
    third.runtime.Erase(kTemporaryFile);
  }),
            0);
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(RuntimeTest, AnEarlierDescriptorOfTheNameCannotReachTheNewFile) {
  const fs::path name = scratch.path() / kTemporaryFile;
  std::ofstream(name) << "left behind";
  // Opened before the program starts writing, this descriptor stays with the old file whatever
  // later happens to the name.
  const int earlier = open(name.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(earlier, 0);
  FileHandle file = runtime.Rewrite(kTemporaryFile);
  for (int i = 0; i < kBytes; ++i) runtime.WriteByte(file, PatternByte(i));
  runtime.Close(file);
  // Were the old file reused, these nine bytes would land in the program's data and spoil the
  // pattern.
  ASSERT_EQ(pwrite(earlier, "rewritten", 9, 0), 9);
  EXPECT_TRUE(HoldsThePattern(name));
  // The file behind the earlier descriptor was not written by the program.
  char back[32] = {};
  // "left behind" has 11 bytes. The nine of "rewritten" cover all but the last two, which leaves
  // "rewrittennd". The zeroed buffer ends the string.
  EXPECT_EQ(pread(earlier, back, sizeof back, 0), 11);
  EXPECT_STREQ(back, "rewrittennd");
  close(earlier);
  runtime.Erase(kTemporaryFile);
}

TEST(TemporaryFile, ANameThatNoLongerLeadsToTheFileWrittenIsNeitherReadNorDeleted) {
  enum class When { kBeforeTheReadBack, kBeforeTheDelete };
  struct Case {
    const char* what;
    When when;
    bool swapped;  // another file put under the name; otherwise the name is gone
    bool readBack;
    int eraseCode;
  };
  // On deletion, 5 means that another file stands under the name and 2 that nothing does. In the
  // first case the read-back fails without ending the run, so the 5 comes from the Erase after it.
  for (const Case& c : {
           Case{"swapped before the read-back", When::kBeforeTheReadBack, true, false, 5},
           Case{"swapped before the delete", When::kBeforeTheDelete, true, true, 5},
           Case{"removed before the delete", When::kBeforeTheDelete, false, true, 2},
       }) {
    ScratchDirectory scratch;
    const fs::path name = scratch.path() / kTemporaryFile;
    ProgramRun run(scratch.path());
    auto takeTheName = [&] {
      // The written file is moved and not removed, so that its content can be checked at the end.
      fs::rename(name, scratch.path() / "moved");
      if (c.swapped) std::ofstream(name) << "impostor";
    };
    bool readBack = false;
    const int code = run.ExitCodeOf([&] {
      run.WriteThePattern();
      if (c.when == When::kBeforeTheReadBack) takeTheName();
      readBack = run.ReadsBackThePattern();
      if (c.when == When::kBeforeTheDelete) takeTheName();
      run.runtime.Erase(kTemporaryFile);
    });
    EXPECT_EQ(readBack, c.readBack) << c.what;
    if (!c.readBack) {
      // The read-back reports 2, file not found, although a file does stand under the name.
      EXPECT_EQ(run.runtime.IoResult(), 2) << c.what;
    }
    EXPECT_EQ(code, c.eraseCode) << c.what;
    EXPECT_TRUE(run.reported) << c.what << ": " << run.out.str();
    if (c.swapped) {
      // The other file must be left in place with its content intact.
      EXPECT_EQ(Content(name), "impostor") << c.what;
    }
    // The written file has to be whole under its new name too: a refused delete must not empty it
    // through a descriptor still held.
    EXPECT_TRUE(HoldsThePattern(scratch.path() / "moved")) << c.what;
  }
}

TEST_F(RuntimeTest, AFileItCannotHoldOnToIsNotLeftBehind) {
  // Room for the created file's descriptor, and none for the one it is held by.
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  // open returns the lowest free number, so after this close the next descriptor gets the same
  // one.
  close(probe);
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  rlimit oneMore = saved;
  // The limit is one above the highest number allowed: if the probe was 5, a limit of 6 lets one
  // more file open as 5, and the next attempt fails with EMFILE.
  oneMore.rlim_cur = static_cast<rlim_t>(probe) + 1;
  setrlimit(RLIMIT_NOFILE, &oneMore);
  const int code = ExitCodeOf([&] { runtime.Rewrite(kTemporaryFile); });
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(code, 4);
  // The file was already created when the second descriptor failed, so the failed call has to
  // remove it again.
  EXPECT_FALSE(fs::exists(scratch.path() / kTemporaryFile));
}

TEST(TemporaryFile, AFullDiskAndADiskWithoutFreeInodes) {
  for (const testsupport::SmallDiskCase& c : testsupport::kSmallDiskCases) {
    ScratchDirectory scratch;
    const std::optional<std::vector<int>> result =
        testsupport::RunOnSmallDisk(scratch.path(), c.options, [&] {
          ProgramRun run(scratch.path());
          const int code = run.ExitCodeOf([&] {
            FileHandle file = run.runtime.Rewrite(kTemporaryFile);
            // How many of these 100,000 bytes fit depends on the mount options of the case; the
            // case also gives the size that is left.
            for (int i = 0; i < 100'000; ++i) run.runtime.WriteByte(file, 0);
            run.runtime.Close(file);
          });
          std::error_code missing;
          const auto size = fs::file_size(scratch.path() / kTemporaryFile, missing);
          // -1 stands for no file at all, which keeps it apart from a file left with size 0.
          return std::vector<int>{code, run.reported ? 1 : 0,
                                  missing ? -1 : static_cast<int>(size)};
        });
    // No result means that the disk could not be set up, which says nothing about the program, so
    // the test is skipped.
    if (!result) {
      GTEST_SKIP() << "a small tmpfs cannot be mounted here: AFileSizeLimitIsAPartialWrite101 "
                      "stands in for the full disk, and HostFailuresMapToTheRunTimesNumbers "
                      "for the inodes";
    }
    EXPECT_EQ(*result, (std::vector<int>{c.code, 1, c.left})) << c.what;
  }
}

}  // namespace
}  // namespace hosts
