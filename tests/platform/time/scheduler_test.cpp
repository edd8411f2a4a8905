// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/time/scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
namespace {

// One event of a case. `from` names the event whose action schedules it, or is
// 0 for one scheduled before anything runs; each action schedules its events in
// the order of the table.
struct Planned {
  char name;
  Nanos at;
  Nanos slack = 0;
  char from = 0;
};

struct OrderCase {
  const char* name;
  std::vector<Planned> events;
  std::string order;  // the names in the order they run
  Nanos latestWake;   // before the first event runs
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class SchedulerOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SchedulerOrderTest, RunsInTimeOrderAndTiesInTheOrderScheduled) {
  const OrderCase& c = GetParam();
  Scheduler scheduler;
  std::string ran;
  Nanos next = 0;
  std::function<void(char)> scheduleFrom = [&](char from) {
    for (const Planned& event : c.events) {
      if (event.from != from) continue;
      scheduler.Schedule(
          event.at,
          [&, event](Nanos at) {
            EXPECT_EQ(at, event.at) << event.name << " runs at its own time, whatever its slack";
            EXPECT_EQ(at, next) << event.name << " is not the event NextTime announced";
            ran += event.name;
            scheduleFrom(event.name);
          },
          event.slack);
    }
  };
  scheduleFrom(0);
  EXPECT_EQ(scheduler.LatestWake(), c.latestWake);
  while (!scheduler.Empty()) {
    next = scheduler.NextTime();
    scheduler.RunNext();
  }
  EXPECT_EQ(ran, c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Timelines, SchedulerOrderTest,
    ::testing::Values(
        OrderCase{"TimeBeforeTheOrderScheduled", {{'c', 30}, {'a', 10}, {'b', 20}}, "abc", 10},
        OrderCase{"AllAtOneTime", {{'a', 5}, {'b', 5}, {'c', 5}, {'d', 5}, {'e', 5}}, "abcde", 5},
        OrderCase{"TiesAmongOtherTimes",
                  {{'a', 10}, {'b', 5}, {'c', 10}, {'d', 5}, {'e', 10}, {'f', 5}},
                  "bdface",
                  5},
        // An action's event for its own time goes behind the ties already waiting,
        // and its event's own event behind that.
        OrderCase{"ScheduledFromAnActionForItsOwnTime",
                  {{'a', 10}, {'b', 10}, {'c', 10}, {'x', 10, 0, 'a'}, {'y', 10, 0, 'x'}},
                  "abcxy",
                  10},
        OrderCase{"ScheduledFromAnActionForALaterTie",
                  {{'a', 10}, {'b', 20}, {'x', 20, 0, 'a'}, {'y', 20, 0, 'a'}, {'c', 20}},
                  "abcxy",
                  10},
        // Slack moves the wake-up, never the order.
        OrderCase{"SlackLeavesTheOrder",
                  {{'a', 10, 50}, {'b', 20}, {'c', 10, 5}, {'d', 20, 1}},
                  "acbd",
                  15},
        OrderCase{"SlackOnTies", {{'a', 10, 5}, {'b', 10}, {'c', 10, 2}}, "abc", 10},
        OrderCase{"LatestWakeFromAnEventBehindTheFirst",
                  {{'a', 10, 100}, {'b', 30, 0}, {'c', 25, 40}},
                  "acb",
                  30}));

}  // namespace
}  // namespace platform
