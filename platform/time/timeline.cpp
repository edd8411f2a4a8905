// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/time/timeline.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace platform {
namespace {

// On the real clock, a machine that fell behind the wall clock catches up
// this much at most.
constexpr Nanos kLongestCatchUpNs = 250 * kNanosPerMillisecond;

// Seconds as the bound was given: its whole seconds, and its decimals down to
// the nanosecond without trailing zeros (2.7, not 2; 0.5, not 0).
std::string SecondsText(Nanos t) {
  std::string text = std::to_string(t / kNanosPerSecond);
  if (const Nanos fraction = t % kNanosPerSecond; fraction != 0) {
    char decimals[16];
    std::snprintf(decimals, sizeof decimals, ".%09lld", static_cast<long long>(fraction));
    text += decimals;
    text.erase(text.find_last_not_of('0') + 1);
  }
  return text;
}

}  // namespace

Timeline::Timeline(Clock& clock, Nanos timeLimit)
    : clock_(clock), realClock_(!clock.IsVirtual()), timeLimit_(timeLimit) {
  // Both clocks start with the machine: the wall clock's time before it is
  // nobody's.
  clock_.Slip(clock_.Now());
}

void Timeline::Schedule(Nanos at, Scheduler::Action action, Nanos slack) {
  scheduler_.Schedule(at, std::move(action), slack);
}

void Timeline::Stop() const {
  if (stopFlag_) {
    if (const int code = stopFlag_->load(std::memory_order_relaxed); code != 0) {
      throw HostInterrupt{code, true};
    }
  }
  throw HostInterrupt{stopCode_};
}

void Timeline::AdvanceTo(Nanos t) {
  if (timeLimit_ > 0 && t > timeLimit_) {
    RunDueEventsUpTo(timeLimit_);
    throw MachineStop("the run reached its bound of " + SecondsText(timeLimit_) +
                      " s of machine time (give a key with --key-at, or raise --max-time)");
  }
  RunDueEventsUpTo(t);
}

void Timeline::AdvanceToNextEvent() {
  // The timer and the display always have their next edge scheduled, so there
  // is one.
  AdvanceTo(scheduler_.NextTime());
}

void Timeline::RunDueEventsUpTo(Nanos t) {
  while (!scheduler_.Empty() && scheduler_.NextTime() <= t) {
    const Nanos at = scheduler_.NextTime();
    // On the real clock one wake-up serves every event whose slack reaches it.
    WaitForClock(!realClock_ ? at : std::clamp(scheduler_.LatestWake(), at, t));
    now_ = std::max(now_, at);
    scheduler_.RunNext();
    CheckStopRequest();
  }
  WaitForClock(t);
  now_ = std::max(now_, t);
}

void Timeline::WaitForClock(Nanos t) {
  if (!realClock_) {
    clock_.WaitUntil(t);
    return;
  }
  // Behind the wall clock by more than a moment, the process was held up (a
  // suspended terminal, a dragged window): the machine catches up a quarter
  // second at most and gives up the rest, so the music does not race and the
  // frames do not pile up.
  if (const Nanos behind = clock_.Now() - t; behind > kLongestCatchUpNs) {
    clock_.Slip(behind - kLongestCatchUpNs);
  }
  while (clock_.Now() < t) {
    clock_.WaitUntil(t);
    CheckStopRequest();
  }
}

void Timeline::RequestStop(int exitCode) {
  stopRequested_ = true;
  stopCode_ = exitCode;
}

}  // namespace platform
