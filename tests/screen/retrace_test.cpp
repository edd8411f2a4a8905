#include "platform/devices/ports.h"
#include "platform/time/time.h"
#include "screen_fixture.h"

namespace screen::testing {
namespace {

using platform::DotClock;
using platform::kLinesPerFrame;
using platform::kVsyncEndLine;
using platform::kVsyncStartLine;
using platform::ScanLineTime;

// Edges of frame n's sync pulse, from the origin of the mode.
Nanos RetraceStart(std::int64_t frame, DotClock clock) {
  return ScanLineTime(frame * kLinesPerFrame + kVsyncStartLine, clock);
}
Nanos RetraceEnd(std::int64_t frame, DotClock clock) {
  return ScanLineTime(frame * kLinesPerFrame + kVsyncEndLine, clock);
}

enum class Call { kLongBefore, kJustBefore, kAtStart, kInside, kLastInside, kAtEnd };

struct RetraceCase {
  const char* name;
  bool graphics;
  std::int64_t frame;
  Call call;
};

void PrintTo(const RetraceCase& c, std::ostream* out) { *out << c.name; }

class WaitVerticalRetraceTest : public ScreenTest,
                                public ::testing::WithParamInterface<RetraceCase> {};

TEST_P(WaitVerticalRetraceTest, ReturnsExactlyAtTheStartOfTheNextRetraceToBegin) {
  const RetraceCase& c = GetParam();
  Nanos origin = 0;
  DotClock dotClock = platform::kTextDotClock;
  if (c.graphics) {
    // The mode set starts the display's frame timeline afresh.
    origin = 3 * platform::kNanosPerMillisecond + 17;
    machine.AdvanceTo(origin);
    screen.EnterGraphics(false, "");
    dotClock = platform::kGraphicsDotClock;
  }
  const Nanos start = origin + RetraceStart(c.frame, dotClock);
  const Nanos end = origin + RetraceEnd(c.frame, dotClock);
  const Nanos callAt = [&] {
    switch (c.call) {
      case Call::kLongBefore:
        return origin + ScanLineTime(c.frame * kLinesPerFrame, dotClock);
      case Call::kJustBefore:
        return start - 1;
      case Call::kAtStart:
        return start;
      case Call::kInside:
        return start + (end - start) / 2;
      case Call::kLastInside:
        return end - 1;
      case Call::kAtEnd:
        return end;
    }
    return Nanos{0};
  }();
  machine.AdvanceTo(callAt);
  const bool outside = c.call == Call::kLongBefore || c.call == Call::kJustBefore;

  screen.WaitVerticalRetrace();

  EXPECT_EQ(machine.Now(), outside ? start : origin + RetraceStart(c.frame + 1, dotClock));
  EXPECT_TRUE(machine.timing().InVerticalRetrace(machine.Now()));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WaitVerticalRetraceTest,
    ::testing::Values(RetraceCase{"TextAtSwitchOn", false, 0, Call::kLongBefore},
                      RetraceCase{"TextJustBefore", false, 0, Call::kJustBefore},
                      RetraceCase{"TextAtTheStartEdge", false, 0, Call::kAtStart},
                      RetraceCase{"TextInside", false, 4, Call::kInside},
                      RetraceCase{"TextLastInside", false, 4, Call::kLastInside},
                      RetraceCase{"TextAtTheEndEdge", false, 4, Call::kAtEnd},
                      RetraceCase{"GraphicsRightAfterTheModeSet", true, 0, Call::kLongBefore},
                      RetraceCase{"GraphicsJustBefore", true, 7, Call::kJustBefore},
                      RetraceCase{"GraphicsAtTheStartEdge", true, 7, Call::kAtStart},
                      RetraceCase{"GraphicsInside", true, 7, Call::kInside},
                      RetraceCase{"GraphicsAtTheEndEdge", true, 7, Call::kAtEnd}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScreenTest, RetraceWaitsBackToBackAreOneFrameApart) {
  screen.WaitVerticalRetrace();
  const Nanos first = machine.Now();
  screen.WaitVerticalRetrace();
  screen.WaitVerticalRetrace();
  EXPECT_EQ(first, RetraceStart(0, platform::kTextDotClock));
  EXPECT_EQ(machine.Now(), RetraceStart(2, platform::kTextDotClock));
}

}  // namespace
}  // namespace screen::testing
