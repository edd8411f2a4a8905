// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/bios/bios_data_area.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

// A loop that polls without stating its wait would hang the machine: time
// stands still, so what it polls never changes. The watchdog ends the run
// and names what the loop polled, on either clock.
struct HangCase {
  const char* name;
  bool realClock;
  std::function<void(Pc&)> loop;
  const char* stop;
};

void PrintTo(const HangCase& c, std::ostream* out) { *out << c.name; }

std::unique_ptr<Clock> MakeClock(bool real) {
  if (real) return std::make_unique<RealClock>();
  return std::make_unique<VirtualClock>();
}

void PollRetrace(Pc& m) {
  while ((m.In(ports::kInputStatus1) & ports::kVerticalRetraceBit) == 0) {
  }
}

void PollTickWord(Pc& m) {
  const std::uint16_t start = m.ReadWord(memory::kBiosDataSegment, memory::kBdaTickCount);
  while (m.ReadWord(memory::kBiosDataSegment, memory::kBdaTickCount) == start) {
  }
}

// The status port twice for every read of the shift flags: the port is named.
void PollRetraceAndShiftFlags(Pc& m) {
  for (;;) {
    m.In(ports::kInputStatus1);
    m.In(ports::kInputStatus1);
    m.ReadByte(memory::kBiosDataSegment, 0x17);
  }
}

// Only writes: the place written is named.
void WriteDacIndexForEver(Pc& m) {
  for (;;) m.Out(ports::kDacWriteIndex, 0);
}

constexpr const char* kPortStop =
    "1000000 accesses with no machine time passing: a loop reads port 3DAh without waiting for "
    "it to change";
constexpr const char* kTickStop =
    "1000000 accesses with no machine time passing: a loop reads 0040:006Ch without waiting for "
    "it to change";

class WatchdogTest : public ::testing::TestWithParam<HangCase> {};

TEST_P(WatchdogTest, StopsAPollThatNeverWaitsAndNamesWhatItPolls) {
  const HangCase& c = GetParam();
  const auto clock = MakeClock(c.realClock);
  Machine machine(*clock, {});
  machine.pc().bios().SetVideoMode(0x13);
  try {
    c.loop(machine.pc());
    FAIL() << "the loop ended";
  } catch (const MachineStop& stop) {
    EXPECT_EQ(std::string(stop.what()), c.stop);
  }
  EXPECT_EQ(machine.Now(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, WatchdogTest,
    ::testing::Values(HangCase{"RetraceOnTheVirtualClock", false, PollRetrace, kPortStop},
                      HangCase{"RetraceOnTheRealClock", true, PollRetrace, kPortStop},
                      HangCase{"TickWordOnTheVirtualClock", false, PollTickWord, kTickStop},
                      HangCase{"TickWordOnTheRealClock", true, PollTickWord, kTickStop},
                      HangCase{"TheMostReadPlace", false, PollRetraceAndShiftFlags, kPortStop},
                      HangCase{"OnlyWrites", false, WriteDacIndexForEver,
                               "1000000 accesses with no machine time passing: a loop writes "
                               "port 3C8h without ever waiting"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Watchdog, CountsOnlyTheAccessesAtOneMachineTime) {
  VirtualClock clock;
  Machine machine(clock, {});
  // Many long runs, each short of the bound, with time moving between them.
  for (int run = 0; run < 3; ++run) {
    for (int i = 0; i < 900'000; ++i) machine.pc().In(ports::kInputStatus1);
    machine.AdvanceTo(machine.Now() + 1);
  }
  // A block of 64 KiB is one access.
  for (int i = 0; i < 900'000; ++i) {
    machine.pc().Memory(memory::kGraphicsSegment, 0, memory::kGraphicsWindowSize);
  }
  EXPECT_EQ(machine.Now(), 3);
}

}  // namespace
}  // namespace platform
