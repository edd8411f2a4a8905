#include "platform/time/timeline.h"

#include <algorithm>
#include <string>
#include <utility>

namespace platform {
namespace {

// On the real clock, events that fell due while the process was held up are
// caught up for this long at most; the rest of the lost time is given up, so
// the music does not race and the frames do not pile up.
constexpr Nanos kLongestCatchUpNs = 250 * kNanosPerMillisecond;

}  // namespace

Timeline::Timeline(Clock& clock, Nanos timeLimit)
    : clock_(clock), realClock_(!clock.IsVirtual()), timeLimit_(timeLimit), now_(clock.Now()) {}

void Timeline::Schedule(Nanos at, Scheduler::Action action, Nanos slack) {
  scheduler_.Schedule(at, std::move(action), slack);
}

void Timeline::CatchUpWithWallClock() {
  Nanos wall = clock_.Now();
  if (wall - now_ > kLongestCatchUpNs) {
    clock_.Slip(wall - now_ - kLongestCatchUpNs);
    wall = clock_.Now();
  }
  if (wall <= now_) return;
  while (!scheduler_.Empty() && scheduler_.NextTime() <= wall) {
    now_ = std::max(now_, scheduler_.NextTime());
    RunNextEvent();
  }
  now_ = wall;
}

void Timeline::Stop() const {
  if (stopFlag_) {
    if (const int code = stopFlag_->load(std::memory_order_relaxed); code != 0) {
      throw HostInterrupt{code};
    }
  }
  throw HostInterrupt{stopCode_};
}

void Timeline::AdvanceTo(Nanos t) {
  if (timeLimit_ > 0 && t > timeLimit_) {
    RunDueEventsUpTo(timeLimit_);
    throw MachineStop("the run reached its bound of " +
                      std::to_string(timeLimit_ / kNanosPerSecond) +
                      " s of machine time (give a key with --key-at, or raise --max-time)");
  }
  RunDueEventsUpTo(t);
  standsAtWaitEnd_ = true;
}

void Timeline::WaitFor(Nanos duration) {
  CatchUp();
  AdvanceTo(now_ + duration);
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
    RunNextEvent();
  }
  WaitForClock(t);
  now_ = std::max(now_, t);
}

void Timeline::RunNextEvent() {
  delivering_ = true;
  try {
    scheduler_.RunNext();
  } catch (...) {
    delivering_ = false;
    throw;
  }
  delivering_ = false;
  CheckStopRequest();
}

void Timeline::WaitForClock(Nanos t) {
  if (!realClock_) {
    clock_.WaitUntil(t);
    return;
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
