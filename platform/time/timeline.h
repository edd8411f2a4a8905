// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <stdexcept>

#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/time/time.h"

namespace platform {

// Ends a run that can never finish by itself: a wait that no scheduled event
// will end, or the host's bound on machine time. Not a program exit.
class MachineStop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The host was told to stop (window closed, Ctrl+C): the run ends with `code`.
struct HostInterrupt {
  int code;
  // The stop flag's signal, not the host, asked for it.
  bool bySignal = false;
};

// Machine time and everything that happens by itself on it. Time moves on
// only where the software waits (AdvanceTo), on either clock; the events due
// on the way run in order at their own times. On the real clock a wait also
// sleeps until the wall clock reaches its end, so the machine keeps the PC's
// pace while what it does stays what it does on the virtual clock: the host's
// own computing is no machine time, and a run on the real clock is the run on
// the virtual one, shown as it happens (the services charge what the PC's
// work took).
class Timeline {
 public:
  // `timeLimit` bounds machine time (0: no bound); past it a wait ends the
  // run with MachineStop.
  Timeline(Clock& clock, Nanos timeLimit);

  Nanos Now() const { return now_; }
  bool UsesVirtualClock() const { return !realClock_; }
  void Schedule(Nanos at, Scheduler::Action action, Nanos slack = 0);

  // Every access of the software to the hardware passes here first (the bus
  // calls it), so nothing has to remember to: a stop the host asked for ends
  // the run at the next access. Inline: it runs at every port and memory
  // access.
  void BeforeAccess() { CheckStopRequest(); }
  // Runs every event up to t, then stands at t.
  void AdvanceTo(Nanos t);
  // A wait of `duration` from the present.
  void WaitFor(Nanos duration) { AdvanceTo(now_ + duration); }
  // Moves on to the next event, whatever it is: the wait of a source that only
  // an event can change.
  void AdvanceToNextEvent();

  // The host asks the run to end at the next access.
  void RequestStop(int exitCode);
  // A flag that a signal handler may set to an exit code (Ctrl+C: 130).
  void WatchStopFlag(const std::atomic<int>* flag) { stopFlag_ = flag; }

 private:
  void RunDueEventsUpTo(Nanos t);
  void WaitForClock(Nanos t);
  void CheckStopRequest() {
    if ((stopFlag_ && stopFlag_->load(std::memory_order_relaxed) != 0) || stopRequested_) Stop();
  }
  [[noreturn]] void Stop() const;

  Clock& clock_;
  // A clock never changes its kind: asked once, not at every access.
  bool realClock_;
  Nanos timeLimit_;
  Scheduler scheduler_;
  Nanos now_ = 0;
  const std::atomic<int>* stopFlag_ = nullptr;
  bool stopRequested_ = false;
  int stopCode_ = 0;
};

}  // namespace platform
