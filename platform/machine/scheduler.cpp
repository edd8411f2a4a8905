/*
 * Queues timed actions with a running sequence number and takes each off before running it.
 */
#include "platform/machine/scheduler.h"

#include <utility>

namespace platform {

void Scheduler::Schedule(Nanos at, Action action) {
  queue_.push(Event{at, nextSequence_++, std::move(action)});
}

void Scheduler::RunNext() {
  Event event = queue_.top();
  queue_.pop();
  event.action(event.at);
}

}  // namespace platform
