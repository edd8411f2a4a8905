// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/time/time.h"

namespace platform {

// The machine's timeline: everything that happens by itself (timer ticks,
// display edges, keys arriving, audio rendered) is an event here. Events run in
// time order, and events of the same time in the order they were scheduled, so
// ties always resolve the same way.
//
// An event may carry a slack: on the real clock it may then run up to that
// much later than its time, so that it shares a wake-up with a later event.
// It still runs at its own machine time, in its place in the order.
class Scheduler {
 public:
  using Action = std::function<void(Nanos at)>;

  void Schedule(Nanos at, Action action, Nanos slack = 0);
  bool Empty() const { return heap_.empty(); }
  Nanos NextTime() const { return heap_.front().at; }
  // The latest moment by which every event still runs within its slack.
  Nanos LatestWake() const;
  // Removes the earliest event and runs it; its action may schedule more.
  void RunNext();

 private:
  struct Event {
    Nanos at;
    Nanos deadline;
    std::uint64_t sequence;
    Action action;
  };
  struct Later {
    bool operator()(const Event& a, const Event& b) const {
      return a.at != b.at ? a.at > b.at : a.sequence > b.sequence;
    }
  };
  // A binary heap, earliest first; a handful of events, so LatestWake looks
  // at them all.
  std::vector<Event> heap_;
  std::uint64_t nextSequence_ = 0;
};

}  // namespace platform
