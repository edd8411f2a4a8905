// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>

#include "platform/time/timeline.h"

namespace platform {

// Channel 0 of the programmable interval timer as the BIOS leaves it: the full
// 65,536 count of the 1,193,182 Hz input, so interrupt 08h comes about 18.2
// times a second. Nothing in the machine reprograms it.
class Pit {
 public:
  explicit Pit(Timeline& timeline) : timeline_(timeline) {}

  // The handler of interrupt 08h (the BIOS's) and the start of the count.
  void Start(std::function<void()> interruptHandler);
  Nanos NextTickAt() const { return nextTickAt_; }

 private:
  void ScheduleTick(std::int64_t n);

  Timeline& timeline_;
  std::function<void()> interruptHandler_;
  Nanos nextTickAt_ = 0;
};

}  // namespace platform
