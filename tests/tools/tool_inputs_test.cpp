// SPDX-License-Identifier: GPL-2.0-or-later
// hsctrace and hscwav on what is not a module or not a count: a clear error
// and an exit status scripts can tell apart (1 for the input, 2 for usage).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/planted_files.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int exitCode = -1;
  std::string err;
};

// A tool that reads without end would not return; `timeout` turns that into a
// failure instead of a test that never ends.
Result RunTool(const std::string& command, const fs::path& scratch) {
  const fs::path errFile = scratch / "stderr.txt";
  const std::string line =
      "timeout 120 " + command + " >/dev/null 2>" + errFile.string() + " </dev/null";
  const int status = std::system(line.c_str());
  Result result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile);
  std::stringstream s;
  s << in.rdbuf();
  result.err = s.str();
  return result;
}

void WriteZeros(const fs::path& path, std::size_t size) {
  std::ofstream(path, std::ios::binary) << std::string(size, '\0');
}

struct Case {
  std::string arguments;  // MODULE stands for a file of the scratch folder
  int exitCode;
  std::string message;
};

void RunTable(const std::string& tool, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(tool + " " + c.arguments);
    testsupport::ScratchDirectory scratch;
    const fs::path dir = scratch.path();
    WriteZeros(dir / "too-large.hsc", 65536);
    WriteZeros(dir / "largest.hsc", 65535);
    fs::create_directory(dir / "folder.hsc");
    ASSERT_EQ(mkfifo((dir / "pipe.hsc").c_str(), 0600), 0);
    std::string arguments = c.arguments;
    for (std::size_t at; (at = arguments.find("DIR/")) != std::string::npos;) {
      arguments.replace(at, 4, dir.string() + "/");
    }
    const Result r = RunTool(tool + " " + arguments, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refusal leaves no WAV file behind.
    if (c.exitCode != 0) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out.wav")));
    }
  }
}

TEST(ToolInputs, HsctraceTakesOnlyAModuleFileAndACountInRange) {
  RunTable(HSCTRACE, {
                         {"DIR/folder.hsc", 1, "folder.hsc' is a folder"},
                         {"/dev/zero", 1, "'/dev/zero' is a device"},
                         {"DIR/pipe.hsc", 1, "is a pipe"},
                         {"DIR/too-large.hsc", 1, "too large for a module"},
                         {"DIR/missing.hsc", 1, "cannot open"},
                         {"DIR/largest.hsc --ticks 1", 0, ""},
                         {SHIPPED_MODULE " --ticks 99999999999999999999", 2, "from 0 to 1000000"},
                         {SHIPPED_MODULE " --ticks 1000001", 2, "from 0 to 1000000"},
                         {SHIPPED_MODULE " --ticks=-1", 2, "from 0 to 1000000"},
                         {SHIPPED_MODULE " --ticks 1e3", 2, "from 0 to 1000000"},
                     });
}

TEST(ToolInputs, HscwavTakesOnlyAModuleFileAndCountsInRange) {
  RunTable(HSCWAV,
           {
               {"DIR/folder.hsc DIR/out.wav", 1, "is a folder"},
               {"/dev/zero DIR/out.wav", 1, "'/dev/zero' is a device"},
               {"DIR/pipe.hsc DIR/out.wav", 1, "is a pipe"},
               {"DIR/too-large.hsc DIR/out.wav", 1, "too large for a module"},
               {"DIR/largest.hsc DIR/out.wav --seconds 1", 0, "out.wav"},
               {SHIPPED_MODULE " DIR/out.wav --seconds 99999999999999999999", 2, "from 1 to 3600"},
               {SHIPPED_MODULE " DIR/out.wav --seconds 3601", 2, "from 1 to 3600"},
               {SHIPPED_MODULE " DIR/out.wav --rate 192001", 2, "from 8000 to 192000"},
               {SHIPPED_MODULE " DIR/out.wav --rate 7999", 2, "from 8000 to 192000"},
           });
}

// Without --force the WAV file is made new: a link there, even one pointing
// nowhere, would have it create or replace a file elsewhere.
TEST(ToolInputs, HscwavWritesNothingThroughALinkWithoutForce) {
  testsupport::ScratchDirectory scratch;
  const fs::path link = scratch.path() / "out.wav";
  const fs::path target = scratch.path() / "elsewhere.wav";
  fs::create_symlink(target, link);
  const Result r =
      RunTool(std::string(HSCWAV) + " " + SHIPPED_MODULE + " " + link.string() + " --seconds 1",
              scratch.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("a symbolic link of that name is already there"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

// With --force only a regular file is replaced, whole, once the render is
// done; a link, a device, a FIFO or a folder of that name stays as it was,
// and so does the other name of a hard link.
TEST(ToolInputs, HscwavForceReplacesOnlyARegularFile) {
  for (const testsupport::PlantedCase& planted : testsupport::kPlanted) {
    SCOPED_TRACE(planted.name);
    testsupport::ScratchDirectory scratch;
    testsupport::ScratchDirectory logs;
    const fs::path out = scratch.path() / "out.wav";
    const fs::path elsewhere = scratch.path() / "elsewhere";
    if (!testsupport::Plant(planted.planted, out, elsewhere)) continue;
    const std::string before = testsupport::Describe(out);
    const std::string elsewhereBefore = testsupport::Describe(elsewhere);
    const Result r = RunTool(
        std::string(HSCWAV) + " " + SHIPPED_MODULE + " " + out.string() + " --seconds 1 --force",
        logs.path());
    const bool replaced = planted.planted == testsupport::Planted::kFile ||
                          planted.planted == testsupport::Planted::kHardLink;
    EXPECT_EQ(r.exitCode, replaced ? 0 : 1) << r.err;
    if (replaced) {
      std::ifstream in(out, std::ios::binary);
      std::string riff(4, '\0');
      in.read(riff.data(), 4);
      EXPECT_EQ(riff, "RIFF");
      EXPECT_EQ(fs::file_size(out), 44u + 2u * 48'000u);
      EXPECT_EQ(fs::hard_link_count(out), 1u);
    } else {
      EXPECT_EQ(testsupport::Describe(out), before);
      EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
    if (planted.planted == testsupport::Planted::kHardLink) {
      std::ifstream in(elsewhere);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own");
    } else {
      EXPECT_EQ(testsupport::Describe(elsewhere), elsewhereBefore);
    }
    EXPECT_FALSE(fs::exists(out.string() + ".part"));
  }
}

}  // namespace
