// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/page_clock.h"

#include <emscripten.h>

#include <cmath>

#include "hosts/web/page_bridge.h"

namespace hosts::web {
namespace {

// A slice of the virtual run between two returns to the browser: long enough
// that the returns cost little, short enough that the page keeps drawing.
constexpr double kVirtualSliceMs = 50;

platform::Nanos PageNow() {
  return static_cast<platform::Nanos>(emscripten_get_now() * platform::kNanosPerMillisecond);
}

}  // namespace

PageClock::PageClock() : originNs_(PageNow()) {}

platform::Nanos PageClock::Now() const { return PageNow() - originNs_; }

void PageClock::WaitUntil(platform::Nanos t) {
  const platform::Nanos left = t - Now();
  if (left <= 0) return;
  // The browser's timers count whole milliseconds; the timeline asks again
  // if the page woke a little early.
  page_sleep(static_cast<int>(
      std::ceil(static_cast<double>(left) / static_cast<double>(platform::kNanosPerMillisecond))));
}

void YieldingVirtualClock::WaitUntil(platform::Nanos t) {
  if (t > now_) now_ = t;
  if (const double ms = emscripten_get_now(); ms - lastYieldMs_ >= kVirtualSliceMs) {
    emscripten_sleep(0);
    lastYieldMs_ = emscripten_get_now();
  }
}

}  // namespace hosts::web
