// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/bios/bios_data_area.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "platform/machine/machine.h"

namespace platform {
namespace {

// Wall time that the test moves by hand.
class HandWallClock final : public Clock {
 public:
  Nanos Now() const override { return now - slipped; }
  void WaitUntil(Nanos t) override {
    if (t > Now()) now = t + slipped;
  }
  bool IsVirtual() const override { return false; }
  void Slip(Nanos amount) override { slipped += amount; }
  Nanos now = 0;
  Nanos slipped = 0;
};

// Wall time that moves only by the machine's sleeps, which it counts.
class SleepCountingClock final : public Clock {
 public:
  Nanos Now() const override { return now; }
  void WaitUntil(Nanos t) override {
    wakes.push_back(t);
    now = std::max(now, t);
  }
  bool IsVirtual() const override { return false; }
  void Slip(Nanos) override {}
  Nanos now = 0;
  std::vector<Nanos> wakes;
};

struct WallFrameLog : FrameSink {
  explicit WallFrameLog(const Clock& wall) : clock(wall) {}
  void OnFrame(VideoFrame& frame) override { shown.emplace_back(frame.time, clock.Now()); }
  const Clock& clock;
  std::vector<std::pair<Nanos, Nanos>> shown;  // machine time, wall time
};

TEST(RealClockMachine, AFrameDueJustBeforeTheRetraceSharesTheProgramsWakeUp) {
  SleepCountingClock clock;
  Machine machine(clock, {});
  WallFrameLog log(clock);
  machine.AttachFrameSink(&log);
  const Nanos retrace = machine.timing().NextRetraceEdge(0);
  // The program polls for the retrace: one sleep, not one for the frame first.
  machine.pc().In(ports::kInputStatus1);
  machine.pc().AwaitChange(PolledSource::kInputStatus);
  EXPECT_EQ(clock.wakes, std::vector<Nanos>{retrace});
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0].first, machine.timing().ScanOutEnd(0));
  EXPECT_EQ(log.shown[0].second, retrace);

  // A key, an event without slack, keeps its own wake-up, and so does a frame that
  // nothing else comes near.
  clock.wakes.clear();
  const Nanos keyAt = machine.timing().ScanOutEnd(1) - kNanosPerMillisecond;
  machine.ScheduleKeyPress(keyAt, keys::kSpace);
  machine.AdvanceTo(machine.timing().ScanOutEnd(1) + 3 * kNanosPerMillisecond);
  EXPECT_EQ(clock.wakes,
            (std::vector<Nanos>{keyAt, machine.timing().ScanOutEnd(1) + 2 * kNanosPerMillisecond,
                                machine.timing().ScanOutEnd(1) + 3 * kNanosPerMillisecond}));
  ASSERT_EQ(log.shown.size(), 2u);
  EXPECT_EQ(log.shown[1].first, machine.timing().ScanOutEnd(1));
}

// Wall time that wakes every sleep this much late, as a loaded host does.
class LateWakingClock final : public Clock {
 public:
  explicit LateWakingClock(Nanos lateness) : lateness_(lateness) {}
  Nanos Now() const override { return now_; }
  void WaitUntil(Nanos t) override { now_ = std::max(now_, t + lateness_); }
  bool IsVirtual() const override { return false; }
  void Slip(Nanos) override {}

 private:
  Nanos lateness_;
  Nanos now_ = 0;
};

TEST(RealClockMachine, APollSeesTheChangeItWaitedForHoweverLateTheWakeUp) {
  // Woken later than the two-line retrace pulse lasts, the poll still reads
  // the retrace, at its start: the read after a wait stands at the wait's end.
  LateWakingClock clock(200 * kNanosPerMicrosecond);
  Machine machine(clock, {});
  machine.pc().bios().SetVideoMode(0x13);
  auto retrace = [&] {
    return (machine.pc().In(ports::kInputStatus1) & ports::kVerticalRetraceBit) != 0;
  };
  // Line 412 of frames 0, 1 and 2 in mode 13h.
  for (const Nanos retraceStart : {13'092'353, 27'360'476, 41'628'599}) {
    while (retrace()) machine.pc().AwaitChange(PolledSource::kInputStatus);
    while (!retrace()) machine.pc().AwaitChange(PolledSource::kInputStatus);
    EXPECT_EQ(machine.Now(), retraceStart);
  }
  // The accesses after that stay there: the host's computing is no machine
  // time.
  const Nanos retraceStart = machine.Now();
  machine.pc().In(ports::kInputStatus1);
  EXPECT_EQ(machine.Now(), retraceStart);
  EXPECT_GT(clock.Now(), retraceStart);
}

TEST(RealClockMachine, TheHostsComputingIsNoMachineTimeTheNextWaitCatchesUp) {
  HandWallClock clock;
  Machine machine(clock, {});
  clock.now = PitTickTime(3) + 1;  // the host computed past three ticks
  machine.pc().In(ports::kInputStatus1);
  EXPECT_EQ(machine.BiosData()[memory::kBdaTickCount], 0);
  EXPECT_EQ(machine.Now(), 0);
  // The wait runs what fell due, without a sleep: the wall clock is past it.
  machine.AdvanceTo(PitTickTime(3));
  EXPECT_EQ(machine.BiosData()[memory::kBdaTickCount], 3);
  EXPECT_EQ(clock.now, PitTickTime(3) + 1);
}

TEST(RealClockMachine, AfterAHoldUpTheLostTimeIsGivenUpNotRacedThrough) {
  HandWallClock clock;
  Machine machine(clock, {});
  clock.now = 10 * kNanosPerSecond;  // the process was stopped for ten seconds
  machine.AdvanceTo(kNanosPerMillisecond);
  // Only the last quarter second is left to catch up: the wall clock stands a
  // quarter second past the machine, not ten seconds.
  EXPECT_EQ(clock.Now(), kNanosPerMillisecond + 250 * kNanosPerMillisecond);
  machine.AdvanceTo(PitTickTime(4));
  EXPECT_EQ(machine.BiosData()[memory::kBdaTickCount], 4);
}

}  // namespace
}  // namespace platform
