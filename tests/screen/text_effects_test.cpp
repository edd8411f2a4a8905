// SPDX-License-Identifier: GPL-2.0-or-later
#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/time/service_costs.h"
#include "platform/time/time.h"
#include "screen_fixture.h"

namespace screen::testing {
namespace {

using platform::kNanosPerMillisecond;

// Tests the typing effect, with its spinner, random colours and glitch letters, together with
// clearing the text screen and millisecond waits. Screen contents are read from text memory,
// either after the call or by looks scheduled on the machine's timeline while the routine waits.
// Random behaviour is checked against a second machine given the same seed: the test repeats the
// expected draws there and compares the two seeds. Both generators must be seeded before typing,
// and the draws repeated in the routine's order with the same range.
constexpr std::array<std::uint8_t, 4> kSpinner = {0x2D, 0x2F, 0xB3, 0x5C};

// The same random generator, seeded alike, to know what the routine drew.
class Twin {
 public:
  // A separate machine has its own generator, so draws made to predict a result do not disturb the
  // one under test.
  explicit Twin(std::uint32_t seed) : machine_(clock_, {}) {
    machine_.pc().runtime().SetRandSeed(seed);
  }
  std::uint16_t Random(std::uint16_t n) { return machine_.pc().runtime().Random(n); }
  // Equal seeds after a run show that the routine made the expected draws: one too many or too few
  // leaves the generators at different points.
  std::uint32_t Seed() { return machine_.pc().runtime().RandSeed(); }

 private:
  // Declared before the machine, which is constructed on it; members are built in this order and
  // destroyed in the reverse one.
  platform::VirtualClock clock_;
  platform::Machine machine_;
};

class TypeTextTest : public ScreenTest {
 protected:
  // Columns count from 1 and both ends are included, so 1 to 80 is a whole row.
  std::string RowText(int row, int from, int to) {
    std::string text;
    for (int c = from; c <= to; ++c) text += static_cast<char>(CharAt(c, row));
    return text;
  }
  bool RowBlank(int row) { return RowText(row, 1, 80) == std::string(80, ' '); }
};

TEST_F(TypeTextTest, EmptyTextOnlyPlacesTheCursorAndSetsTheColour) {
  const std::uint32_t seed = pc.runtime().RandSeed();

  // Random colours, glitch, spinner and a 200 ms delay are all asked for, yet without a character
  // none of them may cost a draw or any time.
  screen.TypeText("", 5, 7, true, true, true, 14, 200);

  EXPECT_EQ(pc.console().WhereX(), 5);
  EXPECT_EQ(pc.console().WhereY(), 7);
  EXPECT_EQ(pc.console().TextAttr(), AttributeOf(14));
  EXPECT_EQ(machine.Now(), 0);
  EXPECT_EQ(pc.runtime().RandSeed(), seed);
  for (int row = 1; row <= 25; ++row) EXPECT_TRUE(RowBlank(row)) << row;
}

// The banner as the intro types it, both ways of console output.
class TypeTextOutputTest : public TypeTextTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TypeTextOutputTest, LeavesTheTextInPlaceTheCursorAfterItAndTheColourSet) {
  pc.console().SetDirectVideo(GetParam());

  screen.TypeText("JuST w8..", 1, 3, true, false, true, 7, 20);

  // Reads one column more than the nine typed, to show that no spinner glyph is left behind the
  // text.
  EXPECT_EQ(RowText(3, 1, 10), "JuST w8.. ");
  for (int column = 1; column <= 9; ++column) EXPECT_EQ(AttrAt(column, 3), 0x07) << column;
  EXPECT_EQ(pc.console().WhereX(), 10);
  EXPECT_EQ(pc.console().WhereY(), 3);
  EXPECT_EQ(pc.console().TextAttr(), 0x07);
  // The waits, and through the BIOS the time of its 45 character writes: four
  // spinner glyphs and the letter for each of the nine.
  const platform::Nanos characters = GetParam() ? 0 : 45 * platform::kServiceCosts.biosCharacter;
  // Each character takes four waits of 20 / 4 = 5 ms, so nothing is lost by the division and nine
  // characters take 180 ms.
  EXPECT_EQ(machine.Now(), 9 * 20 * kNanosPerMillisecond + characters);
  EXPECT_TRUE(RowBlank(2));
  EXPECT_TRUE(RowBlank(4));
}

INSTANTIATE_TEST_SUITE_P(ConsoleOutput, TypeTextOutputTest, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Direct" : "ThroughBios"; });

// --- Time taken and random draws -------------------------------------------

struct TimingCase {
  // expectedMs is the time for the whole text, not for a character, and expectedDraws is the
  // number of random colours drawn: four a character with the spinner and random colours,
  // otherwise none.
  const char* name;
  bool spinner;
  bool randomColours;
  std::int16_t delayMs;
  std::string text;
  std::int64_t expectedMs;
  int expectedDraws;
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class TypeTextTimingTest : public TypeTextTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(TypeTextTimingTest, TakesItsSlotsAndDrawsOnlyForSpinnerColours) {
  const TimingCase& c = GetParam();
  pc.runtime().SetRandSeed(12345);
  Twin twin(12345);
  // Brings the twin to where the routine must leave its own generator. The range is the one used
  // for spinner colours, 0 to 16.
  for (int i = 0; i < c.expectedDraws; ++i) twin.Random(17);

  screen.TypeText(c.text, 1, 1, c.randomColours, false, c.spinner, 7, c.delayMs);

  EXPECT_EQ(machine.Now(), c.expectedMs * kNanosPerMillisecond);
  EXPECT_EQ(pc.runtime().RandSeed(), twin.Seed());
  EXPECT_EQ(RowText(1, 1, static_cast<int>(c.text.size())), c.text);
}

// The spinner waits a whole number of milliseconds per glyph: 23 / 4 gives 5, so four characters
// take 4 * 4 * 5 = 80 ms, and 3 / 4 gives 0, so there is no wait at all. For 32767 a quarter is
// 8191, and one character takes 32764 ms.
INSTANTIATE_TEST_SUITE_P(
    Delays, TypeTextTimingTest,
    ::testing::Values(
        TimingCase{"NoSpinnerDelay0", false, false, 0, "abcd", 0, 0},
        TimingCase{"NoSpinnerOneWaitPerCharacter", false, false, 7, "abcd", 28, 0},
        TimingCase{"NoSpinnerRandomColoursChangeNothing", false, true, 7, "abcd", 28, 0},
        TimingCase{"SpinnerDelay0", true, true, 0, "abcd", 0, 16},
        TimingCase{"SpinnerDelay3FlashesWithoutWaiting", true, true, 3, "abcd", 0, 16},
        TimingCase{"SpinnerQuarterSlots", true, false, 20, "abcd", 80, 0},
        TimingCase{"SpinnerQuarterTruncated", true, true, 23, "abcd", 80, 16},
        TimingCase{"LongestSlotWithoutSpinner", false, false, 32767, "x", 32767, 0},
        TimingCase{"LongestSlotWithSpinner", true, true, 32767, "x", 4 * 8191, 4}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TypeTextTest, WithoutSpinnerEachCharacterAppearsAtTheEndOfItsSlot) {
  constexpr Nanos kSlot = 7 * kNanosPerMillisecond;
  std::map<Nanos, std::string> seen;
  for (int k = 1; k <= 3; ++k) {
    // Two looks around each slot's end, the second 1 ns later, fix the moment of writing from both
    // sides.
    for (Nanos at : {k * kSlot, k * kSlot + 1}) {
      At(at, [this, &seen, at] { seen[at] = RowText(2, 10, 12); });
    }
  }

  screen.TypeText("abc", 10, 2, true, false, false, 7, 7);

  // A slot's events run during its wait, before its character is written.
  EXPECT_EQ(seen[kSlot], "   ");
  EXPECT_EQ(seen[kSlot + 1], "a  ");
  EXPECT_EQ(seen[2 * kSlot], "a  ");
  EXPECT_EQ(seen[2 * kSlot + 1], "ab ");
  EXPECT_EQ(seen[3 * kSlot], "ab ");
  // The call returns at the end of the third slot, so the look 1 ns after that has not run and the
  // last character is checked directly.
  EXPECT_EQ(RowText(2, 10, 12), "abc");
}

// --- The spinner ---------------------------------------------------------------

class SpinnerTest : public TypeTextTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SpinnerTest, TurnsFourGlyphsInTheCellBeforeTheCharacter) {
  const bool randomColours = GetParam();
  // A quarter of the 20 ms delay passed to TypeText below, and so the time each glyph stays up.
  constexpr Nanos kQuarter = 5 * kNanosPerMillisecond;
  constexpr int kColumn = 30;
  constexpr int kRow = 12;
  pc.runtime().SetRandSeed(777);
  Twin twin(777);

  struct Look {
    std::uint8_t character = 0;
    std::uint8_t attribute = 0;
    std::uint8_t nextCell = 0;
  };
  std::vector<Look> seen(8);
  for (int k = 0; k < 2; ++k) {
    for (int glyph = 0; glyph < 4; ++glyph) {
      const int i = k * 4 + glyph;
      // Looks in the middle of a quarter, well away from the moments when glyphs change: character
      // 1, glyph 2 is i = 6 and is seen at 32.5 ms.
      At(i * kQuarter + kQuarter / 2, [this, &seen, i, k] {
        seen[static_cast<std::size_t>(i)] = Look{
            CharAt(kColumn + k, kRow), AttrAt(kColumn + k, kRow), CharAt(kColumn + k + 1, kRow)};
      });
    }
  }

  screen.TypeText("Hi", kColumn, kRow, randomColours, false, true, 10, 20);

  for (int k = 0; k < 2; ++k) {
    for (int glyph = 0; glyph < 4; ++glyph) {
      SCOPED_TRACE(::testing::Message() << "character " << k << ", glyph " << glyph);
      const Look& look = seen[static_cast<std::size_t>(k * 4 + glyph)];
      EXPECT_EQ(look.character, kSpinner[static_cast<std::size_t>(glyph)]);
      // The twin draws in the same order as the glyphs were shown. In the fixed case it makes no
      // draw, so the seed comparison at the end also proves that the routine made none.
      EXPECT_EQ(look.attribute, randomColours ? AttributeOf(twin.Random(17)) : AttributeOf(10));
      // The glyph turns in the cell its character will take, and the cell after it must still be
      // blank.
      EXPECT_EQ(look.nextCell, ' ');
    }
  }
  EXPECT_EQ(CharAt(kColumn, kRow), 'H');
  EXPECT_EQ(CharAt(kColumn + 1, kRow), 'i');
  // The letter is written in the given colour even when its spinner glyphs had random ones.
  EXPECT_EQ(AttrAt(kColumn, kRow), AttributeOf(10));
  EXPECT_EQ(AttrAt(kColumn + 1, kRow), AttributeOf(10));
  EXPECT_EQ(pc.console().TextAttr(), AttributeOf(10));
  EXPECT_EQ(pc.runtime().RandSeed(), twin.Seed());
}

INSTANTIATE_TEST_SUITE_P(Colours, SpinnerTest, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Random" : "Fixed"; });

// --- Glitch -------------------------------------------------------------------

// The substitutes of every letter in rows 0, 1 and 2, letter by letter.
const std::map<char, std::array<std::uint8_t, 3>> kSubstitutes = {
    {'A', {0xEA, 0xA6, 0xE0}}, {'B', {0xE1, 0xE1, 0xE1}}, {'C', {0x9B, 0x3C, 0x9B}},
    {'D', {0x44, 0x64, 0x44}}, {'E', {0xEE, 0xEE, 0xEE}}, {'F', {0x9C, 0x9F, 0x9F}},
    {'G', {0x47, 0x67, 0x67}}, {'H', {0xD7, 0xD7, 0x68}}, {'I', {0xB3, 0xA1, 0xA1}},
    {'J', {0xFB, 0x6A, 0xFB}}, {'K', {0x4B, 0x6B, 0x6B}}, {'L', {0xC0, 0x4C, 0xC0}},
    {'M', {0x4D, 0x6D, 0x6D}}, {'N', {0xFC, 0xA5, 0xA4}}, {'O', {0xE9, 0x40, 0x30}},
    {'P', {0x9E, 0x9E, 0x9E}}, {'Q', {0x51, 0x71, 0x71}}, {'R', {0xE2, 0xE7, 0xA9}},
    {'S', {0x24, 0x24, 0x24}}, {'T', {0xC2, 0xC2, 0xC2}}, {'U', {0xA3, 0xD3, 0xA3}},
    {'V', {0x56, 0x76, 0x76}}, {'W', {0x57, 0x77, 0x77}}, {'X', {0x58, 0x78, 0x2A}},
    {'Y', {0x9D, 0x9D, 0x9D}}, {'Z', {0x5A, 0x7A, 0x7A}},
};

TEST_F(TypeTextTest, GlitchTypesEveryLetterOfEitherCaseAsOneOfItsThreeSubstitutes) {
  std::string alphabet;
  for (char c = 'A'; c <= 'Z'; ++c) alphabet += c;
  for (char c = 'a'; c <= 'z'; ++c) alphabet += c;
  const std::string original = alphabet;

  std::map<char, std::array<bool, 3>> rowsSeen;
  // Repeated with 40 seeds so that each letter meets all three rows; the check after the loop
  // fails if one was missed.
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    pc.runtime().SetRandSeed(seed);
    Twin twin(seed);
    screen.TypeText(alphabet, 1, 1, false, true, false, 7, 0);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
      // Clearing bit 20h turns a lower-case letter into its capital, 61h into 41h, so both cases
      // use the same table entry.
      const char letter = static_cast<char>(alphabet[i] & ~0x20);
      const std::uint16_t row = twin.Random(3);
      ASSERT_EQ(CharAt(static_cast<int>(i) + 1, 1), kSubstitutes.at(letter)[row])
          << "seed " << seed << ", character " << alphabet[i];
      // Records the drawn row rather than the character seen, because some letters have the same
      // substitute in several rows.
      rowsSeen[letter][row] = true;
    }
    ASSERT_EQ(pc.runtime().RandSeed(), twin.Seed());
  }
  for (const auto& [letter, rows] : rowsSeen) {
    EXPECT_EQ(rows, (std::array<bool, 3>{true, true, true})) << letter;
  }
  EXPECT_EQ(rowsSeen.size(), 26u);
  // The caller's string must come out of the substitution unchanged.
  EXPECT_EQ(alphabet, original);
}

TEST_F(TypeTextTest, GlitchLeavesEverythingButLettersAsItIsYetDrawsForEachCharacter) {
  // Around the letters: digits, '@' and '[' beside 'A'..'Z', '`' and '{'
  // beside 'a'..'z', and code page 437 letters above 7Fh.
  const std::string text = "a1!@[`{09 ~.\x81\x9A\xE1";
  pc.runtime().SetRandSeed(99);
  Twin twin(99);

  screen.TypeText(text, 3, 4, false, true, false, 7, 0);

  EXPECT_EQ(CharAt(3, 4), kSubstitutes.at('A')[twin.Random(3)]);
  for (std::size_t i = 1; i < text.size(); ++i) {
    // The value is not used, but the draw keeps the twin in step, as the routine draws for
    // unchanged characters too.
    twin.Random(3);
    // The cast matters for the characters above 7Fh, which are negative where char is signed and
    // would not equal the byte on the screen.
    EXPECT_EQ(CharAt(3 + static_cast<int>(i), 4), static_cast<std::uint8_t>(text[i])) << i;
  }
  EXPECT_EQ(pc.runtime().RandSeed(), twin.Seed());
}

TEST_F(TypeTextTest, WithoutGlitchTheCaseIsKept) {
  screen.TypeText("aBcZz", 1, 1, false, false, false, 7, 0);
  EXPECT_EQ(RowText(1, 1, 5), "aBcZz");
}

// --- Odd input ----------------------------------------------------------------

TEST_F(TypeTextTest, TextLongerThan255CharactersIsCutTo255) {
  const std::string text(300, 'x');
  pc.runtime().SetRandSeed(5);
  Twin twin(5);
  // One draw for each character that is typed. The text runs past the end of the row, so the cut
  // is judged by draws and time instead of by the screen.
  for (int i = 0; i < 255; ++i) twin.Random(3);

  screen.TypeText(text, 1, 1, false, true, false, 7, 1);

  EXPECT_EQ(machine.Now(), 255 * kNanosPerMillisecond);
  EXPECT_EQ(pc.runtime().RandSeed(), twin.Seed());
}

TEST_F(TypeTextTest, NegativeDelayIsRefusedBeforeAnythingHappens) {
  // Puts the cursor away from the 1, 1 given to TypeText, so that a move made before the refusal
  // would show.
  pc.console().GotoXY(40, 20);
  EXPECT_THROW(screen.TypeText("abc", 1, 1, true, true, true, 14, -1), std::invalid_argument);
  EXPECT_EQ(pc.console().WhereX(), 40);
  EXPECT_EQ(pc.console().WhereY(), 20);
  EXPECT_EQ(pc.console().TextAttr(), 0x07);
  EXPECT_TRUE(RowBlank(1));
  EXPECT_EQ(machine.Now(), 0);
}

// --- Screen and waits ------------------------------------------------------------

TEST_F(TypeTextTest, ClearTextScreenBlanksEveryCellAndLeavesTheCursor) {
  const auto text = machine.TextMemory();
  const auto fill = pc.Memory(platform::memory::kTextSegment, 0, text.size());
  for (std::size_t i = 0; i < fill.size(); i += 2) {
    // Fills the whole text window, not just the visible page, with letters in another colour. Byte
    // 4000, the first after the 25 rows, gets 'A' + 22 = 'W', which must still be there at the
    // end.
    fill[i] = static_cast<std::uint8_t>('A' + i % 26);
    fill[i + 1] = 0x1E;
  }
  pc.console().GotoXY(33, 17);

  screen.ClearTextScreen();

  for (std::size_t i = 0; i < 80 * 25 * 2; i += 2) {
    ASSERT_EQ(text[i], ' ') << i / 2;
    ASSERT_EQ(text[i + 1], 0x07) << i / 2;
  }
  // Beyond the 25 rows of the screen nothing is touched.
  EXPECT_EQ(text[80 * 25 * 2], 'A' + (80 * 25 * 2) % 26);
  EXPECT_EQ(pc.console().WhereX(), 33);
  EXPECT_EQ(pc.console().WhereY(), 17);
}

struct WaitCase {
  std::uint16_t ms;
  Nanos expected;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.ms << " ms"; }

class WaitMsTest : public ScreenTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitMsTest, AsksTheBiosForTheFullProductInMicroseconds) {
  // Starting at an odd moment shows that the wait counts from the call and is not rounded to a
  // tick or a millisecond.
  machine.AdvanceTo(1234);
  screen.WaitMs(GetParam().ms);
  EXPECT_EQ(machine.Now(), 1234 + GetParam().expected);
}

// 66 is the first count whose product with 1000 no longer fits 16 bits (66000), and 65535 is the
// largest argument; a product cut to 16 bits would make both waits too short.
INSTANTIATE_TEST_SUITE_P(Counts, WaitMsTest,
                         ::testing::Values(WaitCase{0, 0}, WaitCase{1, kNanosPerMillisecond},
                                           WaitCase{66, 66 * kNanosPerMillisecond},
                                           WaitCase{65535, 65'535'000'000}),
                         [](const auto& test) { return std::to_string(test.param.ms); });

}  // namespace
}  // namespace screen::testing
