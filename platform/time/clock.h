// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/time/time.h"

namespace platform {

// What paces machine time. The machine tells the clock when it wants to be at
// a later time and asks what time the clock has; everything else is the
// machine's.
class Clock {
 public:
  virtual ~Clock() = default;
  // The clock's idea of now. A virtual clock never moves by itself.
  virtual Nanos Now() const = 0;
  // Blocks until Now() >= t (real clock) or makes it so at once (virtual clock).
  virtual void WaitUntil(Nanos t) = 0;
  virtual bool IsVirtual() const = 0;
  // After the process was held up (a suspended terminal, a dragged window),
  // the machine gives up the lost time instead of racing through it: the
  // clock's idea of now moves back by `amount`.
  virtual void Slip(Nanos amount) = 0;
};

// Time moves only when the program waits: exact, repeatable, as fast as the host.
class VirtualClock final : public Clock {
 public:
  Nanos Now() const override { return now_; }
  void WaitUntil(Nanos t) override {
    if (t > now_) now_ = t;
  }
  bool IsVirtual() const override { return true; }
  void Slip(Nanos) override {}  // never held up: it only moves when asked

 private:
  Nanos now_ = 0;
};

// Wall time: the machine's waits sleep until it reaches their end, so that
// machine time keeps its pace.
class RealClock final : public Clock {
 public:
  RealClock();
  Nanos Now() const override;
  void WaitUntil(Nanos t) override;
  bool IsVirtual() const override { return false; }
  void Slip(Nanos amount) override { originNs_ += amount; }

 private:
  Nanos originNs_ = 0;
};

}  // namespace platform
