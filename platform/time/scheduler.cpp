// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/time/scheduler.h"

#include <algorithm>
#include <utility>

namespace platform {

void Scheduler::Schedule(Nanos at, Action action, Nanos slack) {
  heap_.push_back(Event{at, at + slack, nextSequence_++, std::move(action)});
  std::push_heap(heap_.begin(), heap_.end(), Later{});
}

Nanos Scheduler::LatestWake() const {
  Nanos wake = heap_.front().deadline;
  // The heap orders by time, not deadline: an event at 10 with slack 5 comes before one at 12 with
  // none, yet the wake is 12.
  for (const Event& event : heap_) wake = std::min(wake, event.deadline);
  return wake;
}

void Scheduler::RunNext() {
  std::pop_heap(heap_.begin(), heap_.end(), Later{});
  // Moved out first, since the action may schedule and so reallocate the heap.
  Event event = std::move(heap_.back());
  heap_.pop_back();
  event.action(event.at);
}

}  // namespace platform
