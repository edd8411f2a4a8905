// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstring>
#include <utility>

#include "platform/bios/bios.h"
#include "platform/bios/bios_data_area.h"

namespace platform {

void Bios::OnTimerInterrupt() {
  // Count, wrap at midnight, then the user hook.
  auto bda = bus_.BiosData();
  std::uint32_t ticks = 0;
  std::memcpy(&ticks, &bda[memory::kBdaTickCount], 4);
  if (++ticks >= memory::kTicksPerDay) {
    ticks = 0;
    bda[memory::kBdaMidnightFlag] = 1;
  }
  std::memcpy(&bda[memory::kBdaTickCount], &ticks, 4);
  if (userTickHook_) userTickHook_();
}

Bios::TickHook Bios::ExchangeUserTickHook(TickHook hook) {
  // Setting a vector is a write to low memory.
  timeline_.BeforeAccess();
  return std::exchange(userTickHook_, std::move(hook));
}

bool Bios::Wait(std::uint32_t microseconds) {
  timeline_.WaitFor(static_cast<Nanos>(microseconds) * kNanosPerMicrosecond);
  return true;
}

}  // namespace platform
