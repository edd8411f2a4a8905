// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <string>
#include <vector>

#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_modes.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "platform/devices/vga/frame.h"
#include "platform/devices/vga/vga.h"
#include "screen_fixture.h"
#include "tests/support/keys.h"

namespace screen::testing {
namespace {

using platform::VideoMode;
namespace memory = platform::memory;

// Checks entering and leaving 320x200 graphics, both with BIOS mode sets and through the graphics
// library, and what initialisation does to the random generator and the Ctrl-Break check. Video
// memory is first dirtied or the DAC blackened, so a blank screen or default colours afterwards
// must come from the call under test. Results are read back from the machine: its mode, the BIOS
// data area, text and graphics memory, the DAC table or a captured frame. A test that leaves
// graphics has to enter it first, with the same flag in both calls.
bool AllBlankText(platform::Machine& machine) {
  auto text = machine.TextMemory();
  for (std::size_t i = 0; i < 80 * 25 * 2; i += 2) {
    // Each cell is two bytes, the character and then its attribute, so the loop steps by two
    // through the 4000 bytes of an 80x25 screen. A space in another colour also fails.
    if (text[i] != ' ' || text[i + 1] != 0x07) return false;
  }
  return true;
}

bool AllBlackPixels(platform::Machine& machine) {
  // The visible picture is one byte a pixel, 64000 in all; what lies beyond it in the window is
  // not looked at.
  auto pixels = machine.GraphicsMemory().first(320 * 200);
  return std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p == 0; });
}

struct LastFrame : platform::FrameSink {
  // Copies the frame, so the test can examine it after the call has returned. A later frame
  // replaces an earlier one.
  void OnFrame(platform::VideoFrame& frame) override { last = frame; }
  platform::VideoFrame last;
};

class EnterGraphicsTest : public ScreenTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EnterGraphicsTest, BiosWayGivesABlack320x200ScreenWhateverThePath) {
  auto video = pc.Memory(memory::kGraphicsSegment, 0, memory::kGraphicsWindowSize);
  // A nonzero byte all over the window makes the later check for black depend on the mode set
  // clearing memory.
  std::fill(video.begin(), video.end(), 0x5A);

  screen.EnterGraphics(false, GetParam());

  EXPECT_EQ(machine.Mode(), VideoMode::kGraphics320x200);
  EXPECT_EQ(pc.ReadByte(memory::kBiosDataSegment, memory::kBdaVideoMode), 0x13);
  EXPECT_TRUE(AllBlackPixels(machine));
  // The BIOS colours, which the callers replace.
  EXPECT_EQ(machine.dac().Table(), platform::DefaultDac(VideoMode::kGraphics320x200));
}

INSTANTIATE_TEST_SUITE_P(DriverPaths, EnterGraphicsTest,
                         ::testing::Values(std::string(), std::string("C:\\TP\\BGI"),
                                           std::string(300, 'x')),
                         [](const auto& test) {
                           // Test names may hold only letters, digits and underscores, which rules
                           // out the path itself. The lengths 0, 9 and 300 keep the three names
                           // distinct.
                           return "Length" + std::to_string(test.param.size());
                         });

TEST_F(ScreenTest, AfterEnterGraphicsAByteAtRowTimes320PlusColumnShowsAtThatPixel) {
  LastFrame display;
  machine.AttachFrameSink(&display);
  screen.EnterGraphics(false, "");

  struct Pixel {
    int x, y;
    std::uint8_t index;
  };
  // The four corners and one inner point: (319, 199) lands at offset 63999, the last visible byte,
  // and (123, 45) at 45 * 320 + 123 = 14523.
  const std::vector<Pixel> pixels = {
      {0, 0, 1}, {319, 0, 2}, {0, 199, 3}, {319, 199, 4}, {123, 45, 5}};
  for (const Pixel& p : pixels) {
    pc.WriteByte(memory::kGraphicsSegment, static_cast<std::uint16_t>(p.y * 320 + p.x), p.index);
  }
  // The sink receives its frame as machine time passes, so the clock has to move on after the
  // bytes are written and before the frame is examined.
  machine.AdvanceTo(machine.timing().FrameStart(1));

  ASSERT_EQ(display.last.mode, VideoMode::kGraphics320x200);
  ASSERT_EQ(display.last.pixels.size(), 320u * 200u);
  for (const Pixel& p : pixels) {
    EXPECT_EQ(display.last.pixels[static_cast<std::size_t>(p.y * 320 + p.x)], p.index)
        << p.x << ", " << p.y;
  }
  // The other 63995 pixels must be black, which catches a byte that shows at more than one place.
  EXPECT_EQ(std::count(display.last.pixels.begin(), display.last.pixels.end(), 0),
            320 * 200 - static_cast<long>(pixels.size()));
}

TEST_F(ScreenTest, LeaveGraphicsGivesBlankColourTextWithTheBiosColoursAfterAFadeOut) {
  // Initialisation turns the Ctrl-Break check off, which the last expectation of this test relies
  // on.
  screen.InitScreenUtilities();
  screen.EnterGraphics(false, "");
  std::fill_n(pc.Memory(memory::kGraphicsSegment, 0, 320 * 200).begin(), 320 * 200,
              std::uint8_t{9});
  // With 0 passes per tick the fade takes no time, yet it ends with an all-black DAC. The default
  // colours found later must therefore have been loaded by LeaveGraphics.
  screen.FadeOut(0);
  ASSERT_EQ(machine.dac().Table(), platform::DacTable{});
  // Moves the attribute away from the normal one, so that finding them equal at the end shows a
  // reset.
  pc.console().TextColor(14);

  screen.LeaveGraphics(false);

  EXPECT_EQ(machine.Mode(), VideoMode::kText80x25);
  EXPECT_EQ(pc.ReadByte(memory::kBiosDataSegment, memory::kBdaVideoMode), 0x03);
  EXPECT_TRUE(AllBlankText(machine));
  EXPECT_EQ(machine.dac().Table(), platform::DefaultDac(VideoMode::kText80x25));
  // The text mode set turns direct writes back on and restores the normal
  // attribute; the Ctrl-Break check stays off.
  EXPECT_TRUE(pc.console().DirectVideo());
  EXPECT_EQ(pc.console().TextAttr(), pc.console().NormAttr());
  EXPECT_FALSE(pc.console().CheckBreak());
}

TEST_F(ScreenTest, DetectSvgaAnswersMode0) { EXPECT_EQ(ScreenUtilities::DetectSvga(), 0); }

TEST_F(ScreenTest, LibraryWayEntersThe320x200LayoutAndReturnsToTheTextModeBefore) {
  // Text mode as the BIOS sets it, before the library is initialised.
  pc.bios().SetVideoMode(0x03);
  auto video = pc.Memory(memory::kGraphicsSegment, 0, memory::kGraphicsWindowSize);
  std::fill(video.begin(), video.end(), 0x77);

  screen.EnterGraphics(true, "C:\\BGI");

  EXPECT_EQ(machine.Mode(), VideoMode::kGraphics320x200);
  EXPECT_TRUE(AllBlackPixels(machine));

  screen.LeaveGraphics(true);

  EXPECT_EQ(machine.Mode(), VideoMode::kText80x25);
  EXPECT_EQ(pc.ReadByte(memory::kBiosDataSegment, memory::kBdaVideoMode), 0x03);
  EXPECT_TRUE(AllBlankText(machine));
}

class InitTest : public ScreenTest {
 protected:
  // Static because the configuration is built before the base class, and with it the machine,
  // exists.
  static platform::MachineConfig Seeded() {
    platform::MachineConfig config;
    config.fixedSeed = true;
    config.seed = 0xC0FFEE;
    return config;
  }
  InitTest() : ScreenTest(Seeded()) {}
};

TEST_F(InitTest, SeedsTheGeneratorAndSetsBiosOutputWithoutCtrlBreak) {
  // Startup sets both switches on, and the assertions confirm it, so finding them off later is the
  // work of InitScreenUtilities.
  pc.console().Startup();
  ASSERT_TRUE(pc.console().DirectVideo());
  ASSERT_TRUE(pc.console().CheckBreak());

  screen.InitScreenUtilities();

  EXPECT_EQ(pc.runtime().RandSeed(), 0xC0FFEEu);
  EXPECT_FALSE(pc.console().DirectVideo());
  EXPECT_FALSE(pc.console().CheckBreak());
}

TEST_F(ScreenTest, AfterInitCtrlBreakNoLongerEndsTheProgramWhileTyping) {
  screen.InitScreenUtilities();
  // The key is pressed before typing starts, so the break is already waiting when the first
  // character is written.
  testsupport::PressCtrlBreak(machine);

  EXPECT_NO_THROW(screen.TypeText("ok", 1, 1, false, false, false, 7, 0));
  EXPECT_EQ(CharAt(1, 1), 'o');
  EXPECT_EQ(CharAt(2, 1), 'k');
}

}  // namespace
}  // namespace screen::testing
