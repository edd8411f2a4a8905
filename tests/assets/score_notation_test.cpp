// SPDX-License-Identifier: GPL-2.0-or-later
// The score notation and its layout as module bytes.

#include <gtest/gtest.h>

#include <string>

#include "tools/music/hsc_module.h"
#include "tools/music/score.h"

namespace tools::music {
namespace {

// Nine channels named c0 to c8; patterns and the order line are appended.
std::string Instruments() {
  std::string text;
  for (int i = 0; i < kChannelCount; ++i) {
    text += "instrument " + std::to_string(i) + " c" + std::to_string(i) +
            "\n  modulator multiple=1 atten=10 attack=15 decay=2 sustain=3 release=4"
            "\n  carrier multiple=2 atten=3 attack=14 decay=1 sustain=2 release=5 hold\n";
  }
  return text;
}

// The three parts are joined as they are, so the pattern text has to end in a newline of its own
// or the order line would run into it.
Score Parse(const std::string& pattern, const std::string& order = "order 0 end\n") {
  return ParseScore(Instruments() + pattern + order);
}

// Looks at pattern 0 only. Rows run from 0 to 63 and channels from 0 to 8; neither is checked.
std::uint8_t NoteAt(const Score& score, int row, int channel) {
  return score.patterns[0]
      .rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)]
      .note;
}

TEST(ScoreNotation, NoteNamesMapToHscNoteBytes) {
  EXPECT_EQ(ParseNoteName("C-0", 1), 1);
  // The byte is 1 + 12 * octave + semitone, with C as 0 and A as 9, so A-4 is 58. Starting at 1
  // keeps 0 free for a cell without a note, and B-7 ends the range at 96.
  EXPECT_EQ(ParseNoteName("A-4", 1), 1 + 4 * 12 + 9);
  EXPECT_EQ(ParseNoteName("G#3", 1), 1 + 3 * 12 + 8);
  EXPECT_EQ(ParseNoteName("B-7", 1), 96);
  // These are sharps that do not exist under that name, an unknown letter, an octave past 7, lower
  // case, a missing dash, a flat and a doubled dash.
  for (const char* bad : {"E#4", "B#2", "H-4", "C-8", "c-4", "C4", "Db4", "C--4"}) {
    EXPECT_THROW(ParseNoteName(bad, 1), ScoreError) << bad;
  }
}

TEST(ScoreNotation, LengthsRestsHoldsAndOmittedChannels) {
  // The first bar fills 16 rows: C-4 on 0 and 1, D-4 on 2 and 3, a rest from 4, another from 8 and
  // a hold from 12. The '#' inside G#3 belongs to the note, while the one after the last bar line
  // starts a comment.
  const Score score = Parse(
      "pattern 0 test\n"
      "  c0 | C-4:2 D-4 r:4 r ~:4 | G#3:16 | ~:16 | ~:16 |   # a comment after G#3\n");
  EXPECT_EQ(NoteAt(score, 0, 0), ParseNoteName("C-4", 1));
  EXPECT_EQ(NoteAt(score, 2, 0), ParseNoteName("D-4", 1));  // the length of 2 carried on
  EXPECT_EQ(NoteAt(score, 4, 0), kKeyOff);
  EXPECT_EQ(NoteAt(score, 8, 0), 0) << "a second rest sends no second key-off";
  EXPECT_EQ(NoteAt(score, 16, 0), ParseNoteName("G#3", 1));
  // The two held bars must leave their cells empty: a repeated note would strike again and a
  // key-off would cut the sound.
  for (int row = 17; row < kRowsPerPattern; ++row) {
    EXPECT_EQ(NoteAt(score, row, 0), 0) << "row " << row;
  }
  // A channel the pattern leaves out is silenced at its first row.
  EXPECT_EQ(NoteAt(score, 0, 5), kKeyOff);
  // One key-off is enough; the rows after it stay empty.
  EXPECT_EQ(NoteAt(score, 1, 5), 0);
}

TEST(ScoreNotation, ArpeggiosDrumStepsAndBarRepeats) {
  // Without a divisor an arpeggio moves on every row; with /2 each note lasts two rows. In the hit
  // bar each character is one row, so the notes fall on rows 0, 4 and 6.
  const Score score = Parse(
      "pattern 0\n"
      "  c4 | [A-3 C-4 E-4]:16 | [A-1 A-2]/2:16 | % | r:16 |\n"
      "  c6 @C-2 | x...x.x......... | % | % | % |\n");
  const int a3 = ParseNoteName("A-3", 1), c4 = ParseNoteName("C-4", 1),
            e4 = ParseNoteName("E-4", 1);
  const std::array<int, 5> arpeggio = {a3, c4, e4, a3, c4};
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(NoteAt(score, row, 4), arpeggio[static_cast<std::size_t>(row)]) << "row " << row;
  }
  // Three notes over 16 rows give five full cycles and one row more, so row 15 is back on the
  // first note.
  EXPECT_EQ(NoteAt(score, 15, 4), a3);  // the cycle is cut off by the length
  EXPECT_EQ(NoteAt(score, 16, 4), ParseNoteName("A-1", 1));
  // Row 17 is the second row of the A-1 step, which rings on without a new note.
  EXPECT_EQ(NoteAt(score, 17, 4), 0);
  EXPECT_EQ(NoteAt(score, 18, 4), ParseNoteName("A-2", 1));
  EXPECT_EQ(NoteAt(score, 32, 4), ParseNoteName("A-1", 1)) << "'%' repeats the bar";
  // Row 46 is row 14 of the repeated bar; at two rows a note that is step 7, and odd steps play
  // A-2.
  EXPECT_EQ(NoteAt(score, 46, 4), ParseNoteName("A-2", 1));
  EXPECT_EQ(NoteAt(score, 48, 4), kKeyOff);
  for (const int bar : {0, 16, 32, 48}) {
    EXPECT_EQ(NoteAt(score, bar + 0, 6), ParseNoteName("C-2", 1));
    EXPECT_EQ(NoteAt(score, bar + 1, 6), 0);
    EXPECT_EQ(NoteAt(score, bar + 4, 6), ParseNoteName("C-2", 1));
    EXPECT_EQ(NoteAt(score, bar + 6, 6), ParseNoteName("C-2", 1));
  }
}

// Returns the whole cell, note and effect byte together, where NoteAt gives the note alone.
Cell CellAt(const Score& score, int row, int channel) {
  return score.patterns[0].rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)];
}

TEST(ScoreNotation, EffectsInstrumentChangesAndFallingHits) {
  // On c0 the change to "bright" uses up row 0, so C-4 starts on row 1 and the first bar still
  // adds up: 1 + 3 + 4 + 8 = 16. The last bar does the same with =c0 and a rest of 15.
  const Score score =
      ParseScore(Instruments() +
                 "instrument 9 bright\n"
                 "  modulator multiple=1 atten=4 attack=15 decay=2 sustain=3 release=4\n"
                 "  carrier multiple=1 atten=0 attack=15 decay=2 sustain=2 release=5 hold\n"
                 "pattern 0 verse: Am\n"
                 "  c0 | =bright C-4:3{C8} ~:4{b2} r:8{F3} | G-4:16 | r:16 | =c0 r:15 |\n"
                 "  c4 | [A-3 C-4]/2:16{C5} | r:48 |\n"
                 "  c6 @C-2 fall=6 | xvv.x...x.......{A1} | % | % | % |\n"
                 "order 0 end\n");
  EXPECT_EQ(score.patterns[0].title, "verse: Am");
  struct Expected {
    const char* what;
    int row;
    int channel;
    Cell cell;
  };
  const std::uint8_t c4 = ParseNoteName("C-4", 1), a3 = ParseNoteName("A-3", 1),
                     c2 = ParseNoteName("C-2", 1);
  // An instrument change is note byte 0x80 with the instrument's number in the effect byte, so
  // "bright" gives {0x80, 9}. A falling step has no note and carries the fall in the low digit of
  // its effect: fall=6 gives 0x26. By row 48 the channel is already resting, so neither the change
  // nor the rest after it sends a key-off.
  const std::vector<Expected> cases = {
      {"an instrument change takes its row", 0, 0, {0x80, 9}},
      {"an effect rides on its note", 1, 0, {c4, 0xC8}},
      {"an effect on a hold changes the sounding note", 4, 0, {0, 0xB2}},
      {"an effect on a rest comes with the key-off", 8, 0, {kKeyOff, 0xF3}},
      {"a rest after an instrument change needs no key-off", 48, 0, {0x80, 0}},
      {"the rest after it neither", 49, 0, {0, 0}},
      {"an arpeggio's effect goes on its first note", 0, 4, {a3, 0xC5}},
      {"and only there", 2, 4, {c4, 0}},
      {"a hits' effect goes on the first step", 0, 6, {c2, 0xA1}},
      {"a falling step slides the ringing hit down", 1, 6, {0, 0x26}},
      {"so does the next", 2, 6, {0, 0x26}},
      {"a plain ringing step does nothing", 3, 6, {0, 0}},
      {"'%' repeats the falls too", 17, 6, {0, 0x26}},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.what);
    const Cell cell = CellAt(score, c.row, c.channel);
    EXPECT_EQ(cell.note, c.cell.note);
    EXPECT_EQ(cell.effect, c.cell.effect);
  }
}

TEST(ScoreNotation, MistakesAreReportedWithTheirLine) {
  struct Case {
    const char* what;
    std::string pattern;
    std::string order;
  };
  const std::string order = "order 0 end\n";
  // The lengths are off by small amounts where that matters: a bar of 15 rows instead of 16, and a
  // pattern of 64 + 1 rows. "loop 1" fails because a list of one entry has only position 0, and
  // fall=16 because the effect has a single hex digit for it.
  const std::vector<Case> cases = {
      {"short bar", "pattern 0\n  c0 | C-4:15 | C-4:16 |\n", order},
      {"too long", "pattern 0\n  c0 C-4:64 D-4:1\n", order},
      {"too short", "pattern 0\n  c0 C-4:32\n", order},
      {"unknown channel", "pattern 0\n  lead C-4:64\n", order},
      {"hits without a note", "pattern 0\n  c6 x...............\n", order},
      {"repeat with no bar before", "pattern 0\n  c0 % | C-4:48\n", order},
      {"open arpeggio", "pattern 0\n  c0 [C-4 E-4:64\n", order},
      {"pattern numbered out of turn", "pattern 1\n  c0 C-4:64\n", order},
      {"missing pattern in the order", "pattern 0\n  c0 C-4:64\n", "order 0 1 end\n"},
      {"loop past the list", "pattern 0\n  c0 C-4:64\n", "order 0 loop 1\n"},
      {"order without an end", "pattern 0\n  c0 C-4:64\n", "order 0\n"},
      {"an effect the player ignores", "pattern 0\n  c0 C-4:64{E1}\n", order},
      {"an effect that is not hex", "pattern 0\n  c0 C-4:64{G1}\n", order},
      {"an effect of three digits", "pattern 0\n  c0 C-4:64{C10}\n", order},
      {"an effect on a bar line", "pattern 0\n  c0 C-4:16 |{C1} C-4:48\n", order},
      {"an effect on an instrument change", "pattern 0\n  c0 =c1{C1} C-4:63\n", order},
      {"an instrument the score does not have", "pattern 0\n  c0 =nothing C-4:63\n", order},
      {"a falling step without a fall", "pattern 0\n  c6 @C-2 xv..............\n", order},
      {"a fall too steep for the effect", "pattern 0\n  c6 @C-2 fall=16 x...\n", order},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The error is caught by hand because its line number is checked too, which EXPECT_THROW would
    // not hand over.
    try {
      Parse(c.pattern, c.order);
      ADD_FAILURE() << "accepted";
    } catch (const ScoreError& error) {
      EXPECT_GT(error.line(), 9 * 3) << "reported on an instrument line: " << error.what();
    }
  }
}

TEST(ScoreNotation, InstrumentsNeedTheirEnvelopeSpeltOut) {
  EXPECT_THROW(ParseScore("instrument 0 a\n  carrier multiple=1 atten=0 attack=15\n"), ScoreError);
  EXPECT_THROW(ParseScore("instrument 0 a\n  carrier multiple=16 atten=0 attack=15 decay=1 "
                          "sustain=1 release=1\n"),
               ScoreError);
  EXPECT_THROW(ParseScore(Instruments() + "instrument 3 again\n"), ScoreError);
}

TEST(HscModule, InstrumentBytesFollowTheRegisterOrder) {
  Instrument instrument;
  // The two operators differ in each numeric setting, so bytes written in the wrong operator order
  // would show. Flags not named here count as off, which is why the modulator's first byte is only
  // 0x40 | 3.
  instrument.modulator = {.multiple = 3,
                          .attenuation = 20,
                          .attack = 15,
                          .decay = 4,
                          .sustain = 6,
                          .release = 7,
                          .wave = 2,
                          .vibrato = true};
  instrument.carrier = {.multiple = 1,
                        .attenuation = 5,
                        .attack = 12,
                        .decay = 2,
                        .sustain = 1,
                        .release = 9,
                        .wave = 1,
                        .tremolo = true,
                        .hold = true,
                        .keyScaleRate = true};
  instrument.feedback = 6;
  instrument.additive = true;
  instrument.fineTune = 3;
  // Paired settings share a byte, the first in the high four bits: the carrier's attack 12 and
  // decay 2 give 0xC2, its sustain 1 and release 9 give 0x19. Feedback 6 moves up one bit to leave
  // room for the connection bit, giving 13.
  const std::array<std::uint8_t, 12> expected = {
      0x80 | 0x20 | 0x10 | 1,  // carrier: tremolo, hold, key-scale rate, multiple
      0x40 | 3,                // modulator: vibrato, multiple
      5,
      20,  // attenuations, carrier first
      0xC2,
      0xF4,  // attack and decay
      0x19,
      0x67,        // sustain level and release
      6 << 1 | 1,  // feedback and additive connection
      1,
      2,        // waves, carrier first
      3 << 4};  // fine-tune in the high nibble
  EXPECT_EQ(EncodeInstrument(instrument), expected);
}

TEST(HscModule, ModuleLaysOutInstrumentsOrderAndPatterns) {
  std::string patterns;
  for (int p = 0; p < static_cast<int>(kPatternCount); ++p) {
    patterns += "pattern " + std::to_string(p) + "\n  c2 | A-4:64 |\n";
  }
  // The loop is written as 0x80 plus the position to go back to, so "loop 1" becomes 0x81, and
  // 0xFF follows it.
  Score score = ParseScore(Instruments() + patterns + "order 0 5 11 loop 1\n");
  // Sets the last cell of a pattern directly, so the layout is tested with two bytes that are easy
  // to recognise and do not depend on the notation.
  score.patterns[7].rows[63][8] = {0x12, 0x34};
  const auto module = BuildModule(score);
  ASSERT_EQ(module.size(), 15413u);
  // An instrument takes 12 bytes, so number 4 starts at byte 48. The 10 is the modulator
  // attenuation that Instruments() writes.
  EXPECT_EQ(module[4 * 12 + 3], 10) << "instrument 4, modulator attenuation";
  EXPECT_EQ(module[9 * 12], 0) << "undefined instruments stay zero";
  const std::array<std::uint8_t, 5> order = {0, 5, 11, 0x81, 0xFF};
  EXPECT_TRUE(std::equal(order.begin(), order.end(), module.begin() + kOrderOffset));
  // Positions beyond the written order hold the end mark too.
  EXPECT_EQ(module[kOrderOffset + 50], 0xFF);
  // A row is nine cells of two bytes. Row 63, channel 8 is cell 575, so it starts 1150 bytes into
  // the pattern and fills its last two bytes.
  const std::size_t cell = kPatternsOffset + 7 * kPatternBytes + (63 * 9 + 8) * 2;
  EXPECT_EQ(module[cell], 0x12);
  EXPECT_EQ(module[cell + 1], 0x34);
  EXPECT_EQ(module[kPatternsOffset + (0 * 9 + 2) * 2], ParseNoteName("A-4", 1));

  // One pattern fewer than the fixed count is refused, not padded.
  score.patterns.pop_back();
  EXPECT_THROW(BuildModule(score), std::invalid_argument);
}

}  // namespace
}  // namespace tools::music
