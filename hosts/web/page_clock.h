// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/time/clock.h"

namespace hosts::web {

// The page's own time (performance.now()) paces machine time. The page cannot
// sleep, so a wait hands the browser back its thread until then: the stack of
// the machine is put aside (asyncify) and taken up again by a timer, and in
// between the page draws, plays and takes keys.
class PageClock final : public platform::Clock {
 public:
  PageClock();
  platform::Nanos Now() const override;
  void WaitUntil(platform::Nanos t) override;
  bool IsVirtual() const override { return false; }
  void Slip(platform::Nanos amount) override { originNs_ += amount; }

 private:
  platform::Nanos originNs_ = 0;
};

// The virtual clock of tests and of a page that reports hashes: time moves
// only when the machine waits, as fast as the page can. Every slice of the
// page's time it gives the browser its thread back for a moment, so that the
// page shows how far the run has come and stays responsive.
class YieldingVirtualClock final : public platform::Clock {
 public:
  platform::Nanos Now() const override { return now_; }
  void WaitUntil(platform::Nanos t) override;
  bool IsVirtual() const override { return true; }
  void Slip(platform::Nanos) override {}  // never held up: it only moves when asked

 private:
  platform::Nanos now_ = 0;
  double lastYieldMs_ = 0;
};

}  // namespace hosts::web
