// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "hsc_builder.h"
#include "platform/devices/opl/opl_registers.h"
#include "player_fixture.h"

namespace music::testing {
namespace {

// FM connection; carrier attenuation 16 and modulator 8, both with key-scale
// bits 80h; feedback 7; fine-tune 3.
constexpr hsc::Instrument kFm = {0x21, 0x31, 0x90, 0x88, 0xF2, 0xF3,
                                 0x44, 0x55, 0x0E, 0x00, 0x00, 0x30};
// Additive connection; carrier attenuation 10, modulator 20, no key scaling.
constexpr hsc::Instrument kAdditive = {0x21, 0x31, 0x0A, 0x14, 0xF2, 0xF3,
                                       0x44, 0x55, 0x0F, 0x00, 0x00, 0x00};
// Note bytes count semitones from 1, so C in octave 4 is 12 * 4 + 1.
constexpr std::uint8_t kC4 = 49;  // note byte of C in octave 4

// The 40h registers: key-scale level and attenuation.
constexpr std::uint8_t CarrierLevel(int channel) {
  // Channel 0's carrier is register 43h and its modulator 40h, which is how they appear in the
  // expected write strings.
  return platform::opl::CarrierRegister(platform::opl::kRegLevel, channel);
}
constexpr std::uint8_t ModulatorLevel(int channel) {
  return platform::opl::ModulatorRegister(platform::opl::kRegLevel, channel);
}

// Drives a polled player tick by tick, so each case is a fresh start.
class PolledPlayerTest : public PlayerTest {
 protected:
  // Start makes register writes of its own. Taking them here leaves the first Ticks call with
  // nothing but what its polls wrote.
  void StartPolled(const HscBuilder& builder) {
    module = builder.Bytes();
    player.Start(module, /*polled=*/true, /*passOnTicks=*/false);
    TakeWrites();
  }
  // One poll is one tick. The result covers the writes since the last take, in order, as
  // register=value in hex. At the starting speed a row lasts two ticks and is played on the first
  // of them, so row n comes on tick 2n + 1.
  std::string Ticks(int count) {
    for (int i = 0; i < count; ++i) player.Poll();
    return TakeWrites();
  }
};

struct EffectCase {
  const char* what;
  hsc::Instrument instrument;
  std::uint8_t note;
  std::uint8_t effect;
  const char* writes;
};

// Row 0 plays C-4 on channel 0; row 1 holds the cell under test.
TEST_F(PolledPlayerTest, EachCellWritesWhatItShould) {
  // B0h holds the key bit 20h, the block in bits 2 to 4 and the top two F-number bits; A0h holds
  // the low eight. C-4 in kFm has F-number 16Eh, which includes the instrument's fine-tune of 3,
  // so it gives A0=6E and B0=20+10+01=31. The slide 15h adds 5 to that and 23h takes 3 away. Ax,
  // Bx and Cx set an attenuation of 4 * x: A5h gives 20, or 94h with the key-scale bits.
  const EffectCase cases[] = {
      {"a note restarts the channel", kFm, 51, 0x00, "B0=00 A0=9B B0=31"},
      {"the lowest note", kFm, 1, 0x00, "B0=00 A0=6E B0=21"},
      {"the highest note", kFm, 96, 0x00, "B0=00 A0=B1 B0=3E"},
      {"7Fh keys off and keeps the frequency", kFm, 0x7F, 0x00, "B0=11"},
      {"a note above octave 7 keys off", kFm, 97, 0x00, "B0=11"},
      {"a slide with a note goes into its F-number", kFm, kC4, 0x15, "B0=00 A0=73 B0=31"},
      {"a slide up alone writes at once", kFm, 0, 0x15, "A0=73 B0=31"},
      {"a slide down alone writes at once", kFm, 0, 0x23, "A0=6B B0=31"},
      {"feedback keeps the FM connection", kFm, 0, 0x65, "C0=0A"},
      {"feedback keeps the additive connection", kAdditive, 0, 0x65, "C0=0B"},
      {"Ax sets the carrier, key scaling kept", kFm, 0, 0xA5, "43=94"},
      {"Bx sets the modulator, key scaling kept", kFm, 0, 0xB3, "40=8C"},
      {"Cx in FM sets the carrier only", kFm, 0, 0xC2, "43=88"},
      {"Cx in additive connection sets both", kAdditive, 0, 0xC2, "43=08 40=08"},
      {"rhythm mode on", kFm, 0, 0x05, "BD=20"},
      {"rhythm mode off", kFm, 0, 0x06, "BD=00"},
      {"set instrument", kFm, 0x80, 0x01,
       "B0=00 C0=0F 23=21 20=31 63=F2 60=F3 83=44 80=55 E3=00 E0=00 43=0A 40=14"},
      {"an instrument number above 127 loses its top bit", kFm, 0x80, 0x81,
       "B0=00 C0=0F 23=21 20=31 63=F2 60=F3 83=44 80=55 E3=00 E0=00 43=0A 40=14"},
      {"5x", kFm, 0, 0x57, ""},
      {"02h", kFm, 0, 0x02, ""},
      {"04h", kFm, 0, 0x04, ""},
      {"0Fh", kFm, 0, 0x0F, ""},
      {"3x", kFm, 0, 0x37, ""},
      {"4x", kFm, 0, 0x4F, ""},
      {"7x", kFm, 0, 0x7A, ""},
      {"8x", kFm, 0, 0x81, ""},
      {"9x", kFm, 0, 0x9C, ""},
      {"Ex", kFm, 0, 0xE5, ""},
      {"Fx", kFm, 0, 0xF7, ""},
      {"Dx", kFm, 0, 0xD0, ""},
  };
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.what);
    HscBuilder builder(1);
    builder.Instrument(0, c.instrument)
        .Instrument(1, kAdditive)
        .Order({0})
        .Cell(0, 0, 0, kC4, 0)
        .Cell(0, 1, 0, c.note, c.effect);
    StartPolled(builder);
    // Both ticks of row 0 go by and their writes are dropped, so the next tick shows row 1 alone.
    Ticks(2);
    EXPECT_EQ(Ticks(1), c.writes);
  }
}

// Rows 0 to n - 1 of channel 0 hold the cells before; row n keys off. An
// instrument change writes B0h := 0 on its way, and the key-off still writes
// the block and F-number of the last note or slide with the key bit clear.
TEST_F(PolledPlayerTest, AKeyOffWritesTheLastNotesFrequencyWhateverCameBetween) {
  // A note byte of 80h turns the effect byte into an instrument number, here 1.
  constexpr hsc::Cell kSetAdditive = {0x80, 0x01};
  const struct {
    const char* what;
    std::vector<hsc::Cell> before;
    const char* writes;
  } cases[] = {
      // C-5: F-number 16Eh in block 5, keyed on as 35h.
      {"after an instrument change", {{61, 0}, kSetAdditive}, "B0=15"},
      {"after two instrument changes", {{61, 0}, kSetAdditive, {0x80, 0x00}}, "B0=15"},
      {"the highest note, block 7", {{96, 0}, kSetAdditive}, "B0=1E"},
      // F-4: 1E8h; two slides of +15 take it to 206h, over the 200h line.
      {"slides before the change count", {{54, 0}, {0, 0x1F}, {0, 0x1F}, kSetAdditive}, "B0=12"},
      {"slides after the change count", {{54, 0}, kSetAdditive, {0, 0x1F}, {0, 0x1F}}, "B0=12"},
      {"a second key-off writes the same", {{61, 0}, kSetAdditive, {0x7F, 0}}, "B0=15"},
      {"no note since the start", {kSetAdditive}, "B0=00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HscBuilder builder(1);
    builder.Instrument(0, kFm).Instrument(1, kAdditive).Order({0});
    int row = 0;
    for (const hsc::Cell& cell : c.before) builder.Cell(0, row++, 0, cell.note, cell.effect);
    builder.Cell(0, row, 0, hsc::kNoteKeyOff, 0);
    StartPolled(builder);
    // Each earlier row takes two ticks, so the key-off row falls on the very next one.
    Ticks(2 * row);
    EXPECT_EQ(Ticks(1), c.writes);
  }
}

TEST_F(PolledPlayerTest, SetInstrumentReportsItAndDoesNothingElseInTheCell) {
  HscBuilder builder(1);
  builder.Instrument(1, kAdditive).Order({0}).Cell(0, 0, 4, 0x80, 0x01);
  StartPolled(builder);
  Ticks(1);
  // Read right after the row's tick, since NoteStarted holds for a single tick. Row already names
  // the row to be played next.
  EXPECT_EQ(Status().Instrument[4], 1);
  EXPECT_EQ(Status().NoteStarted[4], 0);
  EXPECT_EQ(Status().Row, 1) << "01h as an instrument number is no pattern break";
}

TEST_F(PolledPlayerTest, SlidesAddUpUntilTheNextNote) {
  HscBuilder builder(1);
  builder.Instrument(0, kFm)
      .Order({0})
      .Cell(0, 0, 0, kC4, 0)
      .Cell(0, 1, 0, 0, 0x1F)    // +15
      .Cell(0, 2, 0, 0, 0x1F)    // +15
      .Cell(0, 3, 0, kC4, 0x00)  // a new note: no slide
      .Cell(0, 4, 0, kC4, 0x12)  // a note with +2
      .Cell(0, 5, 0, 0, 0x21);   // -1 from there
  StartPolled(builder);
  // Row 0 is over after two ticks. Each later pair starts with a row's playing tick and ends with
  // a tick that writes nothing, so one string is one row.
  Ticks(2);
  EXPECT_EQ(Ticks(2), "A0=7D B0=31");  // 16Eh + 15
  EXPECT_EQ(Ticks(2), "A0=8C B0=31");  // + 15 more
  EXPECT_EQ(Ticks(2), "B0=00 A0=6E B0=31");
  EXPECT_EQ(Ticks(2), "B0=00 A0=70 B0=31");
  EXPECT_EQ(Ticks(2), "A0=6F B0=31");
}

TEST_F(PolledPlayerTest, ASlideAfterAKeyOffKeepsTheKeyOff) {
  HscBuilder builder(1);
  builder.Instrument(0, kFm)
      .Order({0})
      .Cell(0, 0, 0, kC4, 0)
      .Cell(0, 1, 0, 0x7F, 0)
      .Cell(0, 2, 0, 0, 0x11);
  StartPolled(builder);
  Ticks(4);
  // The slide moves 16Eh to 16Fh, but B0h is written as 11h, not 31h: the key bit stays clear and
  // the note does not come back.
  EXPECT_EQ(Ticks(2), "A0=6F B0=11");
}

TEST_F(PolledPlayerTest, SpeedSetsTheTicksPerRowFromItsOwnRowOn) {
  // Fx gives x + 1 ticks per row, and without it a row lasts 2. The command already counts for row
  // 0: with F5h the notes of rows 0 to 3 start on ticks 1, 7, 13 and 19.
  const struct {
    std::uint8_t effect;
    int ticksPerRow;
  } cases[] = {{0x00, 2}, {0xF0, 1}, {0xF5, 6}, {0xFF, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticksPerRow);
    HscBuilder builder(1);
    builder.Order({0}).Cell(0, 0, 0, 0, c.effect);
    for (int row = 0; row < 4; ++row) builder.Cell(0, row, 1, kC4, 0);
    StartPolled(builder);
    std::vector<int> noteTicks;
    for (int tick = 1; tick <= 3 * c.ticksPerRow + 1; ++tick) {
      player.Poll();
      // NoteStarted is 255 on the tick that starts a note and back to 0 on the next, so each note
      // is recorded once, even when rows are longer than a tick.
      if (Status().NoteStarted[1] == 255) noteTicks.push_back(tick);
    }
    TakeWrites();
    const std::vector<int> expected = {1, 1 + c.ticksPerRow, 1 + 2 * c.ticksPerRow,
                                       1 + 3 * c.ticksPerRow};
    EXPECT_EQ(noteTicks, expected);
  }
}

TEST_F(PolledPlayerTest, ALevelStartsWithTheNoteAndFallsByOneEachTick) {
  HscBuilder builder(1);
  builder.Instrument(0, kFm).Order({0}).Cell(0, 0, 0, kC4, 0).Cell(0, 1, 2, 0x7F, 0);
  StartPolled(builder);
  std::vector<int> levels;
  std::vector<int> started;
  // Sixteen ticks cover the 14 values from 13 down to 0 and then two of 255, the idle value that
  // follows 0 without a wrap through other numbers.
  for (int tick = 0; tick < 16; ++tick) {
    player.Poll();
    levels.push_back(Status().EqualizerLevels[0]);
    started.push_back(Status().NoteStarted[0]);
    EXPECT_EQ(Status().EqualizerLevels[2], 255) << "a key-off starts no level";
  }
  // (128 - 16 - 8) div 8 = 13.
  EXPECT_EQ(levels, (std::vector<int>{13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 255, 255}));
  EXPECT_EQ(started[0], 255);
  EXPECT_EQ(started[1], 0);
  EXPECT_EQ(Status().LastNote[0], kC4);
}

TEST_F(PolledPlayerTest, LevelsReadTheAttenuationsAsTheRowLeavesThem) {
  // The level is (128 - carrier - modulator) div 8, taken after the cell's effect has changed the
  // attenuations. In the last case both are 0 and the quotient would be 16, yet 15 is expected, so
  // the plain formula does not cover that end.
  const struct {
    const char* what;
    hsc::Instrument instrument;
    std::uint8_t effect;
    int level;
  } cases[] = {
      {"FM: carrier 16, modulator 8", kFm, 0x00, 13},
      {"additive: carrier 10, modulator 20", kAdditive, 0x00, 12},
      {"Ax of the same cell counts", kFm, 0xAF, 7},   // (128 - 60 - 8) / 8
      {"Bx of the same cell counts", kFm, 0xB0, 14},  // (128 - 16 - 0) / 8
      {"Cx counts both in additive", kAdditive, 0xC0, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HscBuilder builder(1);
    builder.Instrument(0, c.instrument).Order({0}).Cell(0, 0, 0, kC4, c.effect);
    StartPolled(builder);
    Ticks(1);
    EXPECT_EQ(Status().EqualizerLevels[0], c.level);
  }
}

TEST_F(PolledPlayerTest, RhythmModePlaysChannelsSixToEightAsDrums) {
  HscBuilder builder(1);
  builder.Order({0})
      .Cell(0, 0, 0, 0, 0x05)
      .Cell(0, 1, 6, kC4, 0)
      .Cell(0, 1, 7, kC4, 0)
      .Cell(0, 1, 8, kC4, 0)
      .Cell(0, 2, 7, 0x7F, 0)
      .Cell(0, 3, 0, 0, 0x06)
      .Cell(0, 4, 6, kC4, 0);
  StartPolled(builder);
  // In rhythm mode the drums are keyed through BDh, so B6h to B8h keep their key bit clear.
  // Channel 6 owns bit 10h, channel 7 bit 01h and channel 8 bit 02h; each note first writes BDh
  // with its bit clear, then set. The F-number is 16Bh here because these channels have zero
  // instruments and so no fine-tune.
  EXPECT_EQ(Ticks(2), "BD=20");
  EXPECT_EQ(Ticks(1),
            "B6=00 A6=6B B6=11 BD=20 BD=30 "
            "B7=00 A7=6B B7=11 BD=30 BD=31 "
            "B8=00 A8=6B B8=11 BD=31 BD=33");
  // This has to come before the next poll, which clears the flags again.
  for (int c = 6; c < 9; ++c) EXPECT_EQ(Status().NoteStarted[c], 255) << c;
  Ticks(1);
  EXPECT_EQ(Ticks(2), "B7=11 BD=32");
  EXPECT_EQ(Ticks(2), "BD=00");
  EXPECT_EQ(Ticks(2), "B6=00 A6=6B B6=31") << "out of rhythm mode channel 6 is a voice again";
}

TEST_F(PolledPlayerTest, FadeInStepsEveryChannelFromSixtyTwoToZeroOverThirtyOneRows) {
  HscBuilder builder(1);
  builder.Instrument(0, kFm)
      .Instrument(1, kAdditive)
      .Order({0})
      .Cell(0, 0, 0, 0, 0x03)
      .Cell(0, 0, 1, 0x80, 1);
  StartPolled(builder);
  // Channel 1 sets its instrument again after channel 0's effect, which
  // gives it back the instrument's levels until the next row.
  player.Poll();
  EXPECT_EQ(chip.Register(CarrierLevel(0)), 0x80 | 62);
  EXPECT_EQ(chip.Register(ModulatorLevel(0)), 0x88) << "the FM modulator keeps its level";
  EXPECT_EQ(chip.Register(CarrierLevel(1)), 10);
  for (int row = 1; row <= 31; ++row) {
    // The single poll above played row 0, so these two ticks end just after the next row is
    // played. Row 31 gives 62 - 2 * 31 = 0.
    Ticks(2);
    const int expected = 62 - 2 * row;
    EXPECT_EQ(chip.Register(CarrierLevel(0)), 0x80 | expected) << row;
    EXPECT_EQ(chip.Register(CarrierLevel(1)), expected) << row;
    EXPECT_EQ(chip.Register(ModulatorLevel(1)), expected) << row;
    EXPECT_EQ(chip.Register(CarrierLevel(8)), expected) << "channel 8's carrier, row " << row;
  }
  EXPECT_EQ(Ticks(2), "") << "the fade-in is over";
}

TEST_F(PolledPlayerTest, FadeScalesEachVolumeTickByTickAndPlayGoesOn) {
  HscBuilder builder(1);
  builder.Instrument(0, kFm)
      .Instrument(1, kAdditive)
      .Order({0})
      .Cell(0, 0, 0, kC4, 0)
      .Cell(0, 40, 0, kC4, 0);
  StartPolled(builder);
  Ticks(1);
  player.Fade();
  // Tick 1 of the fade: every carrier, and the additive channel's modulator.
  EXPECT_EQ(Ticks(1), "43=91 44=0B 41=15 45=01 4B=01 4C=01 4D=01 53=01 54=01 55=01");
  EXPECT_EQ(player.FadeStep(), 1);
  // Fixed numbers that keep the formula below from being the only yardstick. At step 32, 63 - 47 *
  // 31 div 63 = 63 - 23 = 40.
  const struct {
    int step;
    int carrier0;  // without its key-scale bits 80h
  } anchors[] = {{32, 40}, {62, 63}, {63, 63}};
  for (int step = 2; step <= 63; ++step) {
    player.Poll();
    // The loudness left, 63 - attenuation, shrinks in proportion to the steps left. The division
    // rounds it down, so a carrier at 16 already reaches 63 at step 62.
    auto faded = [step](int attenuation) { return 63 - (63 - attenuation) * (63 - step) / 63; };
    EXPECT_EQ(chip.Register(CarrierLevel(0)), 0x80 | faded(16)) << step;
    EXPECT_EQ(chip.Register(ModulatorLevel(0)), 0x88)
        << "the FM modulator is not faded, step " << step;
    EXPECT_EQ(chip.Register(CarrierLevel(1)), faded(10)) << step;
    EXPECT_EQ(chip.Register(ModulatorLevel(1)), faded(20)) << step;
    for (const auto& anchor : anchors) {
      if (anchor.step == step) {
        EXPECT_EQ(chip.Register(CarrierLevel(0)), 0x80 | anchor.carrier0) << step;
      }
    }
  }
  TakeWrites();
  EXPECT_EQ(Ticks(1), "") << "the fade has arrived";
  // 65 ticks have passed: one before the fade, 63 steps and one idle tick. The step stays at 63
  // after that.
  EXPECT_EQ(player.FadeStep(), 63);

  // Row 40 comes at tick 81 and still plays, silent: (128 - 63 - 8) div 8.
  EXPECT_EQ(Ticks(80 - 65), "");
  EXPECT_EQ(Ticks(1), "B0=00 A0=6E B0=31");
  EXPECT_EQ(Status().EqualizerLevels[0], 7);
  EXPECT_EQ(Status().Playing, 255);
}

TEST_F(PolledPlayerTest, AnInstrumentSetDuringTheFadeComesInFaded) {
  HscBuilder builder(1);
  builder.Instrument(1, kAdditive).Order({0}).Cell(0, 2, 0, 0x80, 1);
  StartPolled(builder);
  player.Fade();
  // On the fifth tick the fade step comes before the row, so 43h is written twice: first for the
  // old zero instrument, then for the new one. The second write must be scaled too, or the
  // instrument would sound at its full level until the next tick.
  Ticks(4);  // fade step 4; row 2 is played on the fifth tick
  // The step's rewrite of every channel, then the instrument at step 5:
  // 63 - (63 - 10) * 58 div 63 = 15 and 63 - (63 - 20) * 58 div 63 = 24.
  EXPECT_EQ(Ticks(1),
            "43=05 44=0F 41=18 45=05 4B=05 4C=05 4D=05 53=05 54=05 55=05 "
            "B0=00 C0=0F 23=21 20=31 63=F2 60=F3 83=44 80=55 E3=00 E0=00 43=0F 40=18");
}

}  // namespace
}  // namespace music::testing
