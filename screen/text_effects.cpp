// SPDX-License-Identifier: GPL-2.0-or-later
#include <stdexcept>
#include <string>

#include "platform/devices/ports.h"
#include "screen/screen_utilities.h"

namespace screen {
namespace {

constexpr std::uint8_t Low8(int value) { return static_cast<std::uint8_t>(value); }

constexpr bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

constexpr char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text attribute a text mode blanks with: light grey on black.
constexpr std::uint8_t kBlankAttribute = 0x07;

}  // namespace

void ScreenUtilities::GlitchPass() {
  glitchedText_.length = typedText_.length;
  for (std::size_t i = 0; i < typedText_.length; ++i) {
    char& c = typedText_.characters[i];
    c = UpperCase(c);
    // One draw for every character, letter or not, so the sequence of draws
    // does not depend on the text.
    const std::uint16_t glyphRow = pc_.runtime().Random(GlitchGlyphs.size());
    glitchedText_.characters[i] =
        IsUpperLetter(c)
            ? static_cast<char>(GlitchGlyphs[glyphRow][static_cast<std::size_t>(c - 'A')])
            : c;
  }
}

void ScreenUtilities::TypeText(std::string_view text, std::int16_t column, std::int16_t row,
                               bool randomColours, bool glitch, bool spinner, std::int16_t colour,
                               std::int16_t delayMs) {
  if (delayMs < 0) {
    throw std::invalid_argument("TypeText: the delay per character must be 0 to 32767 ms, not " +
                                std::to_string(delayMs));
  }
  platform::Console& console = pc_.console();
  typedText_.Assign(text);
  const std::uint8_t rowByte = Low8(row);
  console.GotoXY(Low8(column), rowByte);
  if (glitch) GlitchPass();
  const std::uint8_t colourByte = Low8(colour);
  console.TextColor(colourByte);

  const ShortString& shown = glitch ? glitchedText_ : typedText_;
  const auto glyphWaitMs = static_cast<std::uint16_t>(delayMs / 4);
  for (std::size_t i = 0; i < shown.length; ++i) {
    const std::uint8_t cellColumn = Low8(column + static_cast<int>(i));
    if (spinner) {
      for (char glyph : kSpinnerGlyphs) {
        if (randomColours) console.TextColor(pc_.runtime().Random(kRandomColourCount));
        console.GotoXY(cellColumn, rowByte);
        console.Write(glyph);
        WaitMs(glyphWaitMs);
      }
    } else {
      WaitMs(static_cast<std::uint16_t>(delayMs));
    }
    // The spinner moved the cursor and may have changed the colour.
    console.TextColor(colourByte);
    console.GotoXY(cellColumn, rowByte);
    console.Write(shown.characters[i]);
  }
}

void ScreenUtilities::ClearTextScreen() {
  // Line count 0 blanks the whole window, rows 0..24 and columns 0..79.
  pc_.bios().ScrollUp(0, kBlankAttribute, 0, 0, 24, 79);
}

void ScreenUtilities::WaitMs(std::uint16_t ms) {
  // A refused wait returns at once; nothing waits any other way.
  pc_.bios().Wait(static_cast<std::uint32_t>(ms) * 1000u);
}

void ScreenUtilities::WaitVerticalRetrace() {
  using platform::PolledSource;
  using platform::ports::kInputStatus1;
  using platform::ports::kVerticalRetraceBit;
  // First out of a retrace already running, then to the start of the next:
  // the return is always at the beginning of a retrace. Between reads the
  // loops wait for the status to change, so they land on the edges.
  while ((pc_.In(kInputStatus1) & kVerticalRetraceBit) != 0) {
    pc_.AwaitChange(PolledSource::kInputStatus);
  }
  while ((pc_.In(kInputStatus1) & kVerticalRetraceBit) == 0) {
    pc_.AwaitChange(PolledSource::kInputStatus);
  }
}

}  // namespace screen
