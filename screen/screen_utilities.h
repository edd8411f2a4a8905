// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/libraries/graphics/graphics_library.h"
#include "platform/machine/pc.h"
#include "screen/palette.h"
#include "screen/short_string.h"
#include "screen/text_effects.h"

namespace screen {

// The screen utilities: the DAC, the typewriter effect and the waits, and the
// switches between text and graphics mode. Values that end up in an 8-bit
// field (DAC index and components, text column, row and colour) come as
// 16-bit integers of which the low 8 bits are used.
class ScreenUtilities {
 public:
  explicit ScreenUtilities(platform::Pc& pc) : pc_(pc), graphics_(pc.bios()) {}

  // palette.cpp
  void SetDacEntry(std::int16_t index, std::int16_t red, std::int16_t green, std::int16_t blue);
  void SetPalette(const Palette& palette);
  void SavePalette();
  void BlackPalette();
  void SaveAndBlackPalette();
  // 64 passes; after every `passesPerTick` passes the next timer tick is
  // awaited (0 and anything above 64 wait for none).
  void FadeOut(std::uint16_t passesPerTick);
  void FadeIn(std::uint16_t passesPerTick);

  // FadeOut fills it; FadeIn fades towards it.
  Palette SavedPalette{};

  // text_effects.cpp
  // Types `text` (cut to 255 characters) from (column, row), 1-based, each
  // character at the end of its slot of `delayMs` (0..32767; a negative delay
  // is refused with std::invalid_argument before anything is done).
  void TypeText(std::string_view text, std::int16_t column, std::int16_t row, bool randomColours,
                bool glitch, bool spinner, std::int16_t colour, std::int16_t delayMs);
  void ClearTextScreen();
  void WaitMs(std::uint16_t ms);
  void WaitVerticalRetrace();

  // display_modes.cpp
  void EnterGraphics(bool useGraphicsLibrary, std::string_view driverPath);
  void LeaveGraphics(bool useGraphicsLibrary);
  static std::int16_t DetectSvga();
  void InitScreenUtilities();

 private:
  void FadePass(bool fadeIn);
  void Fade(bool fadeIn, std::uint16_t passesPerTick);
  void WaitForNextTick();
  void GlitchPass();

  platform::Pc& pc_;
  platform::graphics::GraphicsLibrary graphics_;
  // TypeText's own copy of the text, and the text with letters substituted.
  ShortString typedText_{};
  ShortString glitchedText_{};
};

}  // namespace screen
