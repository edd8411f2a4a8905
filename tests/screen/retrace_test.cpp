// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/ports.h"
#include "screen_fixture.h"

namespace screen::testing {
namespace {

// The retrace times are the VGA's, worked out by hand: the sync pulse is
// lines 412 and 413 of 449, a line 900 dots at 28.322 MHz in text mode and
// 800 dots at 25.175 MHz in mode 13h; dot n is at n * 10^9 / clock ns,
// rounded down, after the mode set.
constexpr Nanos kGraphicsModeSetAt = 3 * platform::kNanosPerMillisecond + 17;

struct RetraceCase {
  const char* name;
  bool graphics;
  Nanos callAt;  // after the mode set (text: the switch-on)
  bool inRetraceAtTheCall;
  Nanos returnsAt;
};

void PrintTo(const RetraceCase& c, std::ostream* out) { *out << c.name; }

class WaitVerticalRetraceTest : public ScreenTest,
                                public ::testing::WithParamInterface<RetraceCase> {};

TEST_P(WaitVerticalRetraceTest, ReturnsExactlyAtTheStartOfTheNextRetraceToBegin) {
  const RetraceCase& c = GetParam();
  Nanos origin = 0;
  if (c.graphics) {
    origin = kGraphicsModeSetAt;
    machine.AdvanceTo(origin);
    screen.EnterGraphics(false, "");
  }
  machine.AdvanceTo(origin + c.callAt);
  EXPECT_EQ(
      (machine.pc().In(platform::ports::kInputStatus1) & platform::ports::kVerticalRetraceBit) != 0,
      c.inRetraceAtTheCall);

  screen.WaitVerticalRetrace();

  EXPECT_EQ(machine.Now() - origin, c.returnsAt);
  EXPECT_TRUE(machine.timing().InVerticalRetrace(machine.Now()));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, WaitVerticalRetraceTest,
    ::testing::Values(RetraceCase{"TextAtSwitchOn", false, 0, false, 13'092'295},
                      RetraceCase{"TextJustBefore", false, 13'092'294, false, 13'092'295},
                      RetraceCase{"TextAtTheStartEdge", false, 13'092'295, true, 27'360'355},
                      RetraceCase{"TextInside", false, 70'196'313, true, 84'432'596},
                      RetraceCase{"TextLastInside", false, 70'228'090, true, 84'432'596},
                      RetraceCase{"TextAtTheEndEdge", false, 70'228'091, false, 84'432'596},
                      RetraceCase{"GraphicsRightAfterTheModeSet", true, 0, false, 13'092'353},
                      RetraceCase{"GraphicsJustBefore", true, 112'969'214, false, 112'969'215},
                      RetraceCase{"GraphicsAtTheStartEdge", true, 112'969'215, true, 127'237'338},
                      RetraceCase{"GraphicsInside", true, 113'000'992, true, 127'237'338},
                      RetraceCase{"GraphicsLastInside", true, 113'032'769, true, 127'237'338},
                      RetraceCase{"GraphicsAtTheEndEdge", true, 113'032'770, false, 127'237'338}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScreenTest, RetraceWaitsBackToBackAreOneFrameApart) {
  screen.WaitVerticalRetrace();
  const Nanos first = machine.Now();
  screen.WaitVerticalRetrace();
  screen.WaitVerticalRetrace();
  EXPECT_EQ(first, 13'092'295);
  EXPECT_EQ(machine.Now(), 41'628'416);
}

}  // namespace
}  // namespace screen::testing
