// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/screen_utilities.h"

namespace screen {
namespace {

constexpr std::uint8_t kMode320x200x256 = 0x13;
constexpr std::string_view kSvgaDriverName = "SVGA256";

}  // namespace

void ScreenUtilities::EnterGraphics(bool useGraphicsLibrary, std::string_view driverPath) {
  if (!useGraphicsLibrary) {
    // Bit 7 of the mode number is clear: the BIOS clears video memory.
    pc_.bios().SetVideoMode(kMode320x200x256);
    return;
  }
  ShortString directory;
  directory.Assign(driverPath);
  // Neither the driver number of the registration nor the library's result
  // is looked at: the caller goes on as if graphics mode had been entered.
  graphics_.RegisterUserDriver(kSvgaDriverName, &DetectSvga);
  std::int16_t driver = platform::graphics::kDetect;
  // Only an output of the detection; the library sets it.
  std::int16_t mode = 0;
  graphics_.Initialise(driver, mode, directory.View());
}

void ScreenUtilities::LeaveGraphics(bool useGraphicsLibrary) {
  if (useGraphicsLibrary) {
    graphics_.Close();
    return;
  }
  // Mode 3 through the text output service, which also returns it to direct
  // video writes and its normal attribute, and reloads the BIOS colours after
  // a fade-out left the DAC black.
  pc_.console().TextMode();
}

std::int16_t ScreenUtilities::DetectSvga() {
  // The hardware is taken to be there; its mode 0 is the 320x200 layout.
  return 0;
}

void ScreenUtilities::InitScreenUtilities() {
  pc_.runtime().Randomize();
  // Characters go out through the BIOS rather than straight into video
  // memory; the screen shows the same either way.
  pc_.console().SetDirectVideo(false);
  // Ctrl-Break must not stop the intro.
  pc_.console().SetCheckBreak(false);
}

}  // namespace screen
