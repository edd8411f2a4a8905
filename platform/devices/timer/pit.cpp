// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/timer/pit.h"

#include <utility>

namespace platform {
namespace {

// A program waiting for the next tick cannot see it happen late by this much
// on the real clock, and the tick shares a wake-up with the next event.
constexpr Nanos kTickSlackNs = 2 * kNanosPerMillisecond;

}  // namespace

void Pit::Start(std::function<void()> interruptHandler) {
  interruptHandler_ = std::move(interruptHandler);
  ScheduleTick(1);
}

void Pit::ScheduleTick(std::int64_t n) {
  // Each tick's time comes from the count since switch-on, so none drifts.
  nextTickAt_ = PitTickTime(n);
  timeline_.Schedule(
      nextTickAt_,
      [this, n](Nanos) {
        ScheduleTick(n + 1);
        interruptHandler_();
      },
      kTickSlackNs);
}

}  // namespace platform
