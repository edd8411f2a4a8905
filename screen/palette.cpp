// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/bios/bios_data_area.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "screen/screen_utilities.h"

namespace screen {
namespace {

constexpr std::uint8_t Low8(std::int16_t value) { return static_cast<std::uint8_t>(value); }

}  // namespace

using platform::ports::kDacData;
using platform::ports::kDacReadIndex;
using platform::ports::kDacWriteIndex;

void ScreenUtilities::SetDacEntry(std::int16_t index, std::int16_t red, std::int16_t green,
                                  std::int16_t blue) {
  pc_.Out(kDacWriteIndex, Low8(index));
  pc_.Out(kDacData, Low8(red));
  pc_.Out(kDacData, Low8(green));
  pc_.Out(kDacData, Low8(blue));
}

void ScreenUtilities::SetPalette(const Palette& palette) {
  // The write index goes out again for every entry rather than trusting the
  // DAC to step on by itself.
  for (int index = 0; index < kPaletteEntries; ++index) {
    const DacColour& colour = palette[static_cast<std::size_t>(index)];
    SetDacEntry(static_cast<std::int16_t>(index), colour.red, colour.green, colour.blue);
  }
}

// The loops over all entries run a byte-sized index until it wraps to 0.
void ScreenUtilities::SavePalette() {
  std::uint8_t index = 0;
  do {
    pc_.Out(kDacReadIndex, index);
    DacColour& colour = SavedPalette[index];
    colour.red = pc_.In(kDacData);
    colour.green = pc_.In(kDacData);
    colour.blue = pc_.In(kDacData);
    ++index;
  } while (index != 0);
}

void ScreenUtilities::BlackPalette() {
  std::uint8_t index = 0;
  do {
    pc_.Out(kDacWriteIndex, index);
    pc_.Out(kDacData, 0);
    pc_.Out(kDacData, 0);
    pc_.Out(kDacData, 0);
    ++index;
  } while (index != 0);
}

void ScreenUtilities::SaveAndBlackPalette() {
  SavePalette();
  BlackPalette();
}

void ScreenUtilities::FadePass(bool fadeIn) {
  std::uint8_t index = 0;
  do {
    // The colour comes from the DAC on every pass, never from a copy, so a
    // change made between passes is faded from where it stands.
    pc_.Out(kDacReadIndex, index);
    std::uint8_t red = pc_.In(kDacData);
    std::uint8_t green = pc_.In(kDacData);
    std::uint8_t blue = pc_.In(kDacData);
    if (fadeIn) {
      const DacColour& target = SavedPalette[index];
      red = FadeInStep(red, target.red);
      green = FadeInStep(green, target.green);
      blue = FadeInStep(blue, target.blue);
    } else {
      red = FadeOutStep(red);
      green = FadeOutStep(green);
      blue = FadeOutStep(blue);
    }
    pc_.Out(kDacWriteIndex, index);
    pc_.Out(kDacData, red);
    pc_.Out(kDacData, green);
    pc_.Out(kDacData, blue);
    ++index;
  } while (index != 0);
}

void ScreenUtilities::Fade(bool fadeIn, std::uint16_t passesPerTick) {
  // A 16-bit countdown that wraps below 0: started at 0 it never comes back
  // to 0 within 64 passes, and neither does one started above 64, so those
  // fades run without any tick wait.
  std::uint16_t countdown = passesPerTick;
  for (int pass = 0; pass < kFadePasses; ++pass) {
    FadePass(fadeIn);
    countdown = static_cast<std::uint16_t>(countdown - 1);
    if (countdown == 0) {
      countdown = passesPerTick;
      WaitForNextTick();
    }
  }
}

void ScreenUtilities::FadeOut(std::uint16_t passesPerTick) {
  SavePalette();
  Fade(false, passesPerTick);
}

void ScreenUtilities::FadeIn(std::uint16_t passesPerTick) { Fade(true, passesPerTick); }

void ScreenUtilities::WaitForNextTick() {
  using platform::memory::kBdaTickCount;
  using platform::memory::kBiosDataSegment;
  // The timer interrupt moves the word; between reads the loop waits for it
  // to change, so it does not spin.
  const std::uint16_t start = pc_.ReadWord(kBiosDataSegment, kBdaTickCount);
  while (pc_.ReadWord(kBiosDataSegment, kBdaTickCount) == start) {
    pc_.AwaitChange(platform::PolledSource::kTickWord);
  }
}

}  // namespace screen
