// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/machine/machine.h"

namespace platform {
namespace {

TEST(Random, FirstDrawsForAKnownSeed) {
  VirtualClock clock;
  Machine machine(clock, {});
  machine.pc().runtime().SetRandSeed(12345);
  std::vector<int> draws;
  for (int i = 0; i < 6; ++i) draws.push_back(machine.pc().runtime().Random(600));
  // Each draw lies in 0 to 599 and depends on the seed alone, so the sequence is the same on every
  // run.
  EXPECT_EQ(draws, (std::vector<int>{231, 173, 47, 332, 380, 204}));
  machine.pc().runtime().SetRandSeed(0xFFFFFFFF);
  // The draw is the whole part of the new seed scaled to the range: 4160191484 * 65535 / 2^32 is
  // about 63478.5, which gives 63478.
  EXPECT_EQ(machine.pc().runtime().Random(65535), 63478);
  EXPECT_EQ(machine.pc().runtime().RandSeed(), 4160191484u);
}

TEST(Random, ManyDrawsAtOnceAreTheDrawsOneByOne) {
  for (const std::uint32_t start : {0u, 1u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
    for (const std::uint16_t n : {std::uint16_t{2}, std::uint16_t{3}}) {
      std::uint32_t oneByOne = start;
      std::uint32_t expected = 0;
      // Bit i is set when draw i is zero, the same layout ZeroDraws has to return. Draw steps the
      // seed it is given by reference.
      for (int i = 0; i < 20; ++i)
        expected |= static_cast<std::uint32_t>(random::Draw(oneByOne, n) == 0) << i;
      // Works on its own copy of the start value, so that the two final seeds can be compared: the
      // batch must leave the seed where twenty single draws leave it.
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
  a.pc().runtime().Randomize();
  EXPECT_EQ(a.pc().runtime().RandSeed(), 77u);

  MachineConfig timeOfDay;
  // 13:45:07.89
  timeOfDay.timeOfDayAtStart =
      ((13 * 60 + 45) * 60 + 7) * kNanosPerSecond + 890 * kNanosPerMillisecond;
  // The clock has not moved, so the time of day is still the configured start. Hour, minute,
  // second and hundredths take one byte each from the top; 890 ms is 89 hundredths, and the seed
  // is 0x0D2D0759.
  Machine b(clock, timeOfDay);
  b.pc().runtime().Randomize();
  EXPECT_EQ(b.pc().runtime().RandSeed(), (13u << 24) | (45u << 16) | (7u << 8) | 89u);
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
    EXPECT_NE(std::string_view("0123456789ABCDEF").find(report[i]), std::string_view::npos)
        << report;
  }
  EXPECT_EQ(report, RuntimeErrorReport(5, here));
  // The source line is expected as the second half of the address; the full stop in the pattern
  // keeps it from matching the first half.
  char line[8];
  std::snprintf(line, sizeof line, "%04X.", static_cast<unsigned>(here.line()));
  EXPECT_NE(report.find(line), std::string::npos);
}

TEST(Files, WithoutADiskEveryFileIsADriveNotReady152) {
  VirtualClock clock;
  Machine machine(clock, {});
  std::ostringstream out;
  machine.AttachTerminal(&out);
  EXPECT_FALSE(machine.pc().runtime().Reset("TeMP.FLi").has_value());
  EXPECT_EQ(machine.pc().runtime().IoResult(), 152);
  try {
    // Unlike the Reset above, whose failure is fetched through IoResult, this failure ends the
    // program with the error number as its exit code.
    machine.pc().runtime().Rewrite("TeMP.FLi");
    FAIL();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 152);
  }
  EXPECT_TRUE(out.str().starts_with("Runtime error 152 at "));
}

TEST(Heap, AnEmptyHeapIsError203AndFreeingGivesBack) {
  VirtualClock clock;
  MachineConfig config;
  config.heapBytes = 20000;
  Machine machine(clock, config);
  std::ostringstream out;
  machine.AttachTerminal(&out);
  HeapBlock block = machine.pc().runtime().GetMem(15413);
  EXPECT_EQ(machine.pc().runtime().HeapInUse(), 15413u);
  try {
    // Only 4587 of the 20000 bytes are left, so the second block cannot fit. The failed request
    // must not count as used: freeing the first block brings the total back to 0.
    machine.pc().runtime().GetMem(15413);
    FAIL();
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 203);
  }
  machine.pc().runtime().FreeMem(block, 15413);
  EXPECT_EQ(machine.pc().runtime().HeapInUse(), 0u);
  EXPECT_TRUE(out.str().starts_with("Runtime error 203 at "));
}

}  // namespace
}  // namespace platform
