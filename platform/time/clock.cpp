// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/time/clock.h"

#include <ctime>

namespace platform {
namespace {

Nanos MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

}  // namespace

RealClock::RealClock() : originNs_(MonotonicNow()) {}

Nanos RealClock::Now() const { return MonotonicNow() - originNs_; }

void RealClock::WaitUntil(Nanos t) {
  const Nanos target = t + originNs_;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(target / kNanosPerSecond);
  ts.tv_nsec = static_cast<long>(target % kNanosPerSecond);
  // A signal (Ctrl+C) ends the sleep early; the machine looks at it and waits again.
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

}  // namespace platform
