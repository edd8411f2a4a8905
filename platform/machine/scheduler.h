#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

#include "platform/machine/time.h"

namespace platform {

// The machine's timeline: everything that happens by itself (timer ticks,
// display edges, keys arriving, audio rendered) is an event here. Events run in
// time order, and events of the same time in the order they were scheduled, so
// ties always resolve the same way.
class Scheduler {
 public:
  using Action = std::function<void(Nanos at)>;

  void Schedule(Nanos at, Action action);
  bool Empty() const { return queue_.empty(); }
  Nanos NextTime() const { return queue_.top().at; }
  // Removes the earliest event and runs it; its action may schedule more.
  void RunNext();

 private:
  struct Event {
    Nanos at;
    std::uint64_t sequence;
    Action action;
  };
  struct Later {
    bool operator()(const Event& a, const Event& b) const {
      return a.at != b.at ? a.at > b.at : a.sequence > b.sequence;
    }
  };
  std::priority_queue<Event, std::vector<Event>, Later> queue_;
  std::uint64_t nextSequence_ = 0;
};

}  // namespace platform
