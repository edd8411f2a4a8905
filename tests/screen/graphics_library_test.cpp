// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libraries/graphics/graphics_library.h"

#include <algorithm>

#include "platform/devices/memory_map.h"
#include "platform/devices/vga/vga.h"
#include "screen_fixture.h"

namespace screen::testing {
namespace {

using platform::VideoMode;
using platform::graphics::DetectRoutine;
using platform::graphics::GraphicsLibrary;
using platform::graphics::kDetect;
using platform::graphics::Status;

// Tests the graphics library on its own: registering a driver, initialising it by detection or by
// number, and closing it again. The fixture starts in BIOS text mode 03h and shares its BIOS with
// the library, so mode changes made by either show on the same machine. Outcomes are read from
// LastResult, from the driver and mode variables that Initialise overwrites, and from the display.
// A driver has to be registered before Initialise can enter graphics, and Close succeeds only
// after that.
template <std::int16_t kAnswer>
std::int16_t Answers() {
  // The answer is a template argument, so each value gives a separate plain function whose address
  // fits a detection routine pointer, with no state to carry.
  return kAnswer;
}

class GraphicsLibraryTest : public ScreenTest {
 protected:
  GraphicsLibraryTest() { pc.bios().SetVideoMode(0x03); }

  void MarkTextScreen() { pc.WriteByte(platform::memory::kTextSegment, 0, 'M'); }
  bool TextScreenUntouched() {
    // The mode number alone would miss a repeated set of mode 03h, which blanks the screen; the
    // marker in the first cell shows that too.
    return machine.Mode() == VideoMode::kText80x25 && machine.TextMemory()[0] == 'M';
  }

  // Built after the base class, whose machine provides the BIOS, and before the constructor body
  // sets the text mode.
  GraphicsLibrary library{pc.bios()};
};

TEST_F(GraphicsLibraryTest, RegistrationNumbersDriversByNameWithoutRegardToCase) {
  EXPECT_EQ(library.RegisterUserDriver("SVGA256", &Answers<0>), 1);
  EXPECT_EQ(library.LastResult(), Status::kOk);
  // The same name in lower case gives number 1 again instead of taking a second number.
  EXPECT_EQ(library.RegisterUserDriver("svga256", &Answers<0>), 1);

  EXPECT_EQ(library.RegisterUserDriver("EGAVGA", &Answers<0>),
            static_cast<std::int16_t>(Status::kDriverNotFound));
  EXPECT_EQ(library.LastResult(), Status::kDriverNotFound);
  EXPECT_EQ(library.RegisterUserDriver("", &Answers<0>),
            static_cast<std::int16_t>(Status::kDriverNotFound));
  // One character longer than the accepted name, so a match on the first seven characters is not
  // enough.
  EXPECT_EQ(library.RegisterUserDriver("SVGA2566", &Answers<0>),
            static_cast<std::int16_t>(Status::kDriverNotFound));
}

// One call of Initialise: the In values are what the variables hold before it, the Out values what
// it must leave in them. A null detect means the driver is registered without a detection routine.
struct InitCase {
  const char* name;
  bool registered;
  DetectRoutine detect;
  std::int16_t driverIn, modeIn;
  Status status;
  std::int16_t driverOut, modeOut;
};

// Without this overload GoogleTest would print a failing parameter as raw bytes.
void PrintTo(const InitCase& c, std::ostream* out) { *out << c.name; }

class GraphicsInitialiseTest : public GraphicsLibraryTest,
                               public ::testing::WithParamInterface<InitCase> {};

TEST_P(GraphicsInitialiseTest, EntersMode13hOrFailsLeavingTheDisplayAlone) {
  const InitCase& c = GetParam();
  if (c.registered) library.RegisterUserDriver("SVGA256", c.detect);
  // Must come before Initialise, since a failed call is judged by whether this marker survives.
  MarkTextScreen();
  // Initialise changes both variables through references, while the case is const, so it works on
  // copies.
  std::int16_t driver = c.driverIn;
  std::int16_t mode = c.modeIn;

  library.Initialise(driver, mode, "C:\\TP\\BGI");

  EXPECT_EQ(library.LastResult(), c.status);
  EXPECT_EQ(driver, c.driverOut);
  EXPECT_EQ(mode, c.modeOut);
  EXPECT_EQ(library.Active(), c.status == Status::kOk);
  if (c.status == Status::kOk) {
    EXPECT_EQ(machine.Mode(), VideoMode::kGraphics320x200);
    auto pixels = machine.GraphicsMemory().first(320 * 200);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p == 0; }));
  } else {
    EXPECT_TRUE(TextScreenUntouched());
  }
}

constexpr auto kOk = Status::kOk;
// A failed Initialise leaves its status in the driver variable, so the table needs the status as a
// 16-bit number.
constexpr std::int16_t Code(Status s) { return static_cast<std::int16_t>(s); }

// The driver offers mode 0 alone. Detection answering 1 therefore fails with an invalid mode and
// leaves 1 in the mode variable. Choosing driver 1 succeeds even with a routine that answers -1,
// because the routine is not asked. Number 2 is invalid as just one driver is registered.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, GraphicsInitialiseTest,
    ::testing::Values(InitCase{"DetectedMode0", true, &Answers<0>, kDetect, 0, kOk, 1, 0},
                      InitCase{"DetectionSetsTheModeWhateverItHeld", true, &Answers<0>, kDetect,
                               123, kOk, 1, 0},
                      InitCase{"NotPresent", true, &Answers<-1>, kDetect, 0, Status::kNotDetected,
                               Code(Status::kNotDetected), 0},
                      InitCase{"NothingRegistered", false, nullptr, kDetect, 0,
                               Status::kNotDetected, Code(Status::kNotDetected), 0},
                      InitCase{"NoDetectionRoutine", true, nullptr, kDetect, 0,
                               Status::kNotDetected, Code(Status::kNotDetected), 0},
                      InitCase{"DetectedModeTheDriverLacks", true, &Answers<1>, kDetect, 0,
                               Status::kInvalidMode, Code(Status::kInvalidMode), 1},
                      InitCase{"ChosenDriverSkipsDetection", true, &Answers<-1>, 1, 0, kOk, 1, 0},
                      InitCase{"ChosenModeTheDriverLacks", true, &Answers<0>, 1, 1,
                               Status::kInvalidMode, Code(Status::kInvalidMode), 1},
                      InitCase{"NegativeMode", true, &Answers<0>, 1, -1, Status::kInvalidMode,
                               Code(Status::kInvalidMode), -1},
                      InitCase{"UnregisteredNumber", true, &Answers<0>, 2, 0,
                               Status::kInvalidDriver, Code(Status::kInvalidDriver), 0},
                      InitCase{"NegativeNumber", true, &Answers<0>, -3, 0, Status::kInvalidDriver,
                               Code(Status::kInvalidDriver), 0}),
    [](const auto& test) { return std::string(test.param.name); });

class GraphicsCloseTest : public GraphicsLibraryTest,
                          public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(GraphicsCloseTest, ReturnsToTheModeActiveBeforeTheFirstInitialisation) {
  // The starting mode is the parameter. With 13h the machine is in graphics already, so a Close
  // that always went back to text would fail.
  pc.bios().SetVideoMode(GetParam());
  library.RegisterUserDriver("SVGA256", &Answers<0>);
  std::int16_t driver = kDetect;
  std::int16_t mode = 0;
  // Detection replaces kDetect by the driver's number, so the second call below names driver 1
  // directly instead of detecting again.
  library.Initialise(driver, mode, "");
  // Once more while active: the mode to go back to stays the first one.
  library.Initialise(driver, mode, "");
  ASSERT_EQ(library.LastResult(), Status::kOk);

  library.Close();

  EXPECT_EQ(library.LastResult(), Status::kOk);
  EXPECT_FALSE(library.Active());
  // Had the second initialisation recorded its own starting mode, the 03h case would come back
  // here as 13h.
  EXPECT_EQ(pc.bios().GetVideoMode(), GetParam());
}

// The names are the decimal mode numbers, 3 and 19.
INSTANTIATE_TEST_SUITE_P(ModesBefore, GraphicsCloseTest, ::testing::Values(0x03, 0x13),
                         [](const auto& test) { return std::to_string(test.param); });

TEST_F(GraphicsLibraryTest, CloseWithoutInitialisationChangesNothing) {
  // The marker shows that a refused Close does not set a mode, not even the text mode that is
  // already active.
  MarkTextScreen();
  library.Close();
  EXPECT_EQ(library.LastResult(), Status::kNotInitialised);
  EXPECT_TRUE(TextScreenUntouched());
}

}  // namespace
}  // namespace screen::testing
