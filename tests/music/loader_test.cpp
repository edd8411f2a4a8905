// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hosts/files/posix_file_system.h"
#include "hsc_builder.h"
#include "music/music_calls.h"
#include "platform/machine/machine.h"

namespace music {
namespace {

namespace fs = std::filesystem;

// Owns a new, uniquely named directory under the system's temporary path and deletes it with all
// its contents at the end of its life. Each fixture holds its own, so no test finds another's
// files.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    // mkdtemp overwrites the six X in place, so it needs a writable string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "music-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDirectory() {
    // With an error code remove_all reports a file system error there instead of throwing it,
    // which would end the test program from inside a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The listing itself holds a descriptor open and counts it, so a single result says little. Tests
// compare one count from before a load with one from after it.
int OpenDescriptors() {
  return static_cast<int>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A file of `size` bytes whose byte i is i mod 251.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // Because 251 is not a power of two, blocks of 256 bytes differ from their neighbours: byte 256
  // is 5, not 0. Data read to the wrong place or read twice therefore shows.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  return bytes;
}

// Gives each test a machine whose disk is a real scratch directory and whose terminal is a string.
// Tests write a file, load it through `calls`, then look at the module, the heap in use, the open
// descriptors and the printed text.
class LoaderTest : public ::testing::Test {
 protected:
  explicit LoaderTest(std::size_t heapBytes = 400 * 1024)
      : disk(scratch.path().string()), machine(clock, Config(heapBytes)), calls(machine.pc()) {
    machine.AttachDisk(&disk);
    // The stream is the last member, so it exists only once the constructor's body runs.
    machine.AttachTerminal(&standardOutput);
  }
  // Static because the constructor calls it while the members are still being built.
  static platform::MachineConfig Config(std::size_t heapBytes) {
    platform::MachineConfig config;
    config.heapBytes = heapBytes;
    return config;
  }
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(scratch.path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // The machine ends a program by throwing ProgramExit, which lets the test go on and read the
  // code. Another exception passes through and fails the test; a load that simply returns is
  // recorded as a failure and gives -1.
  int ExitCodeOfLoad(MusicModule& module) {
    try {
      calls.LoadMusicModule(module);
    } catch (const platform::ProgramExit& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "the load did not end the process";
    return -1;
  }

  // The order of these members matters: the disk is built from the scratch path, the machine from
  // the clock and the calls from the machine.
  ScratchDirectory scratch;
  hosts::PosixFileSystem disk;
  platform::VirtualClock clock;
  platform::Machine machine;
  MusicCalls calls;
  std::ostringstream standardOutput;
};

TEST_F(LoaderTest, LoadsAWholeFileIntoAHeapBlock) {
  // The sizes are the smallest playable one, one with two bytes after its last whole pattern,
  // which must be loaded too, and the largest that 16 bits can hold.
  for (const std::size_t size :
       {hsc::kSmallestPlayableSize, std::size_t{15'413}, std::size_t{65'535}}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> bytes = Pattern(size);
    WriteFile("TeMP.FLi", bytes);
    MusicModule module;
    module.FileName = "TeMP.FLi";
    const int descriptors = OpenDescriptors();
    calls.LoadMusicModule(module);
    ASSERT_TRUE(module.Loaded);
    // These stop the test on failure, since the comparison below reads as many bytes from Data as
    // were written.
    ASSERT_EQ(module.Size, size);
    ASSERT_NE(module.Data, nullptr);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), module.Data));
    EXPECT_EQ(machine.pc().runtime().HeapInUse(), size);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the file is closed again";
    // Needed for the next round as well, which expects the heap to hold its own file and nothing
    // else.
    calls.FreeMusicModule(module);
  }
  EXPECT_EQ(standardOutput.str(), "");
}

TEST_F(LoaderTest, RefusesWhatCannotBeOpenedOrPlayedSilentlyAndKeepsDataAndSize) {
  const struct {
    const char* what;
    bool create;
    std::size_t size;
  } cases[] = {
      {"a missing file", false, 0},
      {"an empty file", true, 0},
      {"one byte short of a whole pattern", true, hsc::kSmallestPlayableSize - 1},
      {"65,536 bytes, too long for the 16-bit size", true, 65'536},
      {"far too long", true, 200'000},
  };
  std::uint8_t earlier[4] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.create) WriteFile("music.hsc", Pattern(c.size));
    MusicModule module;
    module.FileName = "music.hsc";
    module.Data = earlier;
    module.Size = 1234;
    // Starts as true so that the false below can only come from the load.
    module.Loaded = true;
    const int descriptors = OpenDescriptors();
    calls.LoadMusicModule(module);
    EXPECT_FALSE(module.Loaded);
    EXPECT_EQ(module.Data, earlier);
    EXPECT_EQ(module.Size, 1234);
    EXPECT_EQ(machine.pc().runtime().HeapInUse(), 0u);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a refused file is closed again";
    fs::remove(scratch.path() / "music.hsc");
  }
  EXPECT_EQ(standardOutput.str(), "");
}

// Googletest builds a fixture without arguments, so another heap size needs a class of its own.
// 2,000 bytes are too few for even the smallest playable file.
class SmallHeapLoaderTest : public LoaderTest {
 protected:
  SmallHeapLoaderTest() : LoaderTest(2000) {}
};

TEST_F(SmallHeapLoaderTest, AHeapTooSmallForTheFileEndsTheRunWithError203) {
  WriteFile("TeMP.FLi", Pattern(hsc::kSmallestPlayableSize));
  MusicModule module;
  module.FileName = "TeMP.FLi";
  EXPECT_EQ(ExitCodeOfLoad(module), 203);
  EXPECT_FALSE(module.Loaded);
  const std::string report = standardOutput.str();
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // report begins with the text.
  EXPECT_EQ(report.rfind("Runtime error 203 at ", 0), 0u) << report;
  // The address is not fixed by the test, so only its width is checked, through the length of the
  // whole line.
  EXPECT_EQ(report.size(), std::string("Runtime error 203 at XXXX:YYYY.\r\n").size()) << report;
}

TEST_F(LoaderTest, FreeGivesTheBlockBackOnceAndKeepsData) {
  WriteFile("TeMP.FLi", Pattern(hsc::kSmallestPlayableSize));
  MusicModule module;
  module.FileName = "TeMP.FLi";
  calls.LoadMusicModule(module);
  std::uint8_t* const data = module.Data;
  calls.FreeMusicModule(module);
  EXPECT_FALSE(module.Loaded);
  EXPECT_EQ(module.Size, 0);
  // Only the pointer's value is compared. The block behind it has been given back and must not be
  // read.
  EXPECT_EQ(module.Data, data);
  EXPECT_EQ(machine.pc().runtime().HeapInUse(), 0u);
  calls.FreeMusicModule(module);  // a second free releases nothing
  EXPECT_EQ(machine.pc().runtime().HeapInUse(), 0u);
}

TEST_F(LoaderTest, FreeAfterAFailedLoadDoesNothing) {
  MusicModule module;
  module.FileName = "missing.hsc";
  calls.LoadMusicModule(module);
  calls.FreeMusicModule(module);
  EXPECT_FALSE(module.Loaded);
  EXPECT_EQ(module.Size, 0);
  EXPECT_EQ(module.Data, nullptr);
}

TEST_F(LoaderTest, StartMusicTurnsExclusiveTickIntoNotPassingTicksOnAndPassesPolled) {
  const struct {
    bool polled;
    bool exclusiveTick;
    int otherTicks;  // the earlier hook's ticks over two timer ticks
  } cases[] = {{false, true, 0}, {false, false, 2}, {true, true, 2}};
  std::vector<std::uint8_t> bytes = testing::HscBuilder(1).Order({0}).Bytes();
  // Runs on across the cases, because the machine's time is not reset: they end at ticks 2, 4 and
  // 6.
  platform::Nanos tick = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "polled " << c.polled << ", exclusive " << c.exclusiveTick);
    int otherTicks = 0;
    // Set before the music starts, so that the player finds it as the earlier hook.
    machine.pc().ExchangeUserTickHook([&] { ++otherTicks; });
    calls.StartMusic(bytes, c.polled, c.exclusiveTick);
    PlayerStatusBlock status{};
    calls.ReadPlayerStatus(status);
    EXPECT_EQ(status.Playing, 255);
    machine.AdvanceTo(platform::PitTickTime(tick += 2));
    EXPECT_EQ(otherTicks, c.otherTicks);
    calls.StopMusic();
    // The hook refers to this round's counter and must be gone before the counter is.
    machine.pc().ExchangeUserTickHook(nullptr);
  }
}

TEST_F(LoaderTest, StatusCallsWorkWhenTheMusicNeverStarted) {
  PlayerStatusBlock status{};
  calls.ReadPlayerStatus(status);
  EXPECT_EQ(status.EqualizerLevels, IdleStatus().EqualizerLevels);
  calls.FadeMusic();
  calls.StopMusic();
  calls.ReadPlayerStatus(status);
  EXPECT_EQ(status.EqualizerLevels, IdleStatus().EqualizerLevels);
  EXPECT_EQ(status.Playing, 0);
}

}  // namespace
}  // namespace music
