// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/poll_watchdog.h"

#include <cstdio>

#include "platform/time/timeline.h"

namespace platform {

// Once a run of accesses at one machine time is long enough, each further one is tallied by its
// place, and at the bound a MachineStop names the place that best explains the loop.
std::string AccessPlace::Name() const {
  char name[24];
  if (isPort) {
    std::snprintf(name, sizeof name, "port %Xh", unsigned{offset});
  } else {
    std::snprintf(name, sizeof name, "%04X:%04Xh", unsigned{segment}, unsigned{offset});
  }
  return name;
}

void PollWatchdog::Tally(AccessPlace place) {
  // Count calls in only past kTallyFrom, so this value marks a run's first tallied access.
  if (stillAccesses_ == kTallyFrom + 1) talliedPlaces_ = 0;  // a new run
  std::size_t i = 0;
  while (i < talliedPlaces_ && !(tallied_[i].place == place)) ++i;
  if (i == talliedPlaces_ && talliedPlaces_ < kTalliedPlaces)
    tallied_[talliedPlaces_++] = {place, 0};
  // With the table full, a new place leaves i at talliedPlaces_ and goes uncounted.
  if (i < talliedPlaces_) ++tallied_[i].count;
  if (stillAccesses_ >= kStillAccessBound) Stop();
}

void PollWatchdog::Stop() const {
  // The place read most; a loop that only writes, the place written most.
  const Tallied* most = nullptr;
  for (std::size_t i = 0; i < talliedPlaces_; ++i) {
    const Tallied& t = tallied_[i];
    // A read outranks a write whatever the counts: 3 reads beat 400,000 writes. Equal counts keep
    // the place tallied first.
    if (!most || (t.place.isRead && !most->place.isRead) ||
        (t.place.isRead == most->place.isRead && t.count > most->count)) {
      most = &t;
    }
  }
  const std::string loop = most->place.isRead
                               ? "reads " + most->place.Name() + " without waiting for it to change"
                               : "writes " + most->place.Name() + " without ever waiting";
  throw MachineStop(std::to_string(kStillAccessBound) +
                    " accesses with no machine time passing: a loop " + loop);
}

}  // namespace platform
