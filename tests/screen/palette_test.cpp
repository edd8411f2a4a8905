// SPDX-License-Identifier: GPL-2.0-or-later
#include <array>
#include <vector>

#include "platform/bios/bios_data_area.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "platform/time/time.h"
#include "screen_fixture.h"

namespace screen::testing {
namespace {

using platform::PitTickTime;

// A palette in which every entry differs from its neighbours and the
// extremes 0 and 63 both occur.
Palette Distinct() {
  Palette palette{};
  for (int i = 0; i < kPaletteEntries; ++i) {
    // Entry 1 becomes (1, 10, 62). The colours repeat after 64 entries, since 64 * 7 is a multiple
    // of 64 as well, so entry 65 is equal to entry 1; tests can count on neighbours differing, not
    // on 256 different colours.
    palette[static_cast<std::size_t>(i)] =
        DacColour{static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i * 7 + 3) % 64),
                  static_cast<std::uint8_t>(63 - i % 64)};
  }
  return palette;
}

std::vector<DacColour> WholeDac(const platform::Machine& machine) {
  std::vector<DacColour> entries;
  const auto& table = machine.dac().Table();
  // The table is flat, with red, green and blue in three successive bytes: entry 40 is at bytes
  // 120 to 122.
  for (std::size_t i = 0; i < table.size(); i += 3) {
    entries.push_back(DacColour{table[i], table[i + 1], table[i + 2]});
  }
  return entries;
}

// Gives a palette the same type as WholeDac returns, so the two can be compared directly.
std::vector<DacColour> AsVector(const Palette& palette) {
  return std::vector<DacColour>(palette.begin(), palette.end());
}

// --- Single entries ----------------------------------------------------------

struct EntryCase {
  // The arguments are 16-bit and may be out of range; expectedIndex and expected are what is left
  // once the index is cut to a byte and each component to six bits.
  const char* name;
  std::int16_t index, red, green, blue;
  int expectedIndex;
  DacColour expected;
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class SetDacEntryTest : public ScreenTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(SetDacEntryTest, SendsTheLowBitsAndTouchesNoOtherEntry) {
  const EntryCase& c = GetParam();
  // The whole table is taken before the call and one entry replaced, so a change to any other
  // entry makes the comparison fail.
  std::vector<DacColour> expected = WholeDac(machine);
  expected[static_cast<std::size_t>(c.expectedIndex)] = c.expected;

  screen.SetDacEntry(c.index, c.red, c.green, c.blue);

  EXPECT_EQ(WholeDac(machine), expected);
}

// An index of -1 is FFFFh, whose low byte is 255. A component of 140h has the low byte 40h, of
// which the DAC keeps six bits, giving 0; 17Fh gives 7Fh and then 63, and -1 gives FFh and also
// 63.
INSTANTIATE_TEST_SUITE_P(
    Entries, SetDacEntryTest,
    ::testing::Values(EntryCase{"Plain", 17, 1, 2, 3, 17, {1, 2, 3}},
                      EntryCase{"Index256IsEntry0", 256, 10, 20, 30, 0, {10, 20, 30}},
                      EntryCase{"Index511IsEntry255", 511, 4, 5, 6, 255, {4, 5, 6}},
                      EntryCase{"NegativeIndexKeepsLowByte", -1, 7, 8, 9, 255, {7, 8, 9}},
                      EntryCase{"Component64StoredAs0", 5, 64, 63, 65, 5, {0, 63, 1}},
                      EntryCase{"OnlyLowByteOfComponentSent", 9, 0x140, 0x17F, -1, 9, {0, 63, 63}}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Whole table -------------------------------------------------------------

TEST_F(ScreenTest, SetPaletteLoadsEveryEntryKeepingSixBits) {
  Palette palette = Distinct();
  // Three values above 63, so that the loss of the upper two bits shows: 64 becomes 0, while 127
  // and 255 both become 63.
  palette[3] = DacColour{64, 127, 255};
  screen.SetPalette(palette);

  Palette expected = Distinct();
  expected[3] = DacColour{0, 63, 63};
  EXPECT_EQ(WholeDac(machine), AsVector(expected));
}

TEST_F(ScreenTest, SavePaletteReadsWhatTheDacHolds) {
  screen.SetPalette(Distinct());
  // Leave the DAC's address elsewhere: every entry sets its own read index.
  pc.Out(platform::ports::kDacReadIndex, 200);
  // A single read takes just the red component, so the DAC is also left part way through entry
  // 200.
  pc.In(platform::ports::kDacData);

  screen.SavePalette();

  EXPECT_EQ(AsVector(screen.SavedPalette), AsVector(Distinct()));
}

TEST_F(ScreenTest, SaveAndBlackPaletteKeepsTheColoursAndBlacksEveryEntry) {
  screen.SetPalette(Distinct());

  screen.SaveAndBlackPalette();

  // The saved colours must be the old ones, so the routine has to read the DAC before it writes
  // black; the other order would save 256 black entries.
  EXPECT_EQ(AsVector(screen.SavedPalette), AsVector(Distinct()));
  EXPECT_EQ(WholeDac(machine), std::vector<DacColour>(256, DacColour{}));
}

// --- Fade timing -------------------------------------------------------------

struct TimingCase {
  // A fade makes 64 passes. tickWaits is 64 / passesPerTick rounded down, as a wait follows each
  // full group of passes, and 0 when passesPerTick is 0.
  const char* name;
  std::uint16_t passesPerTick;
  bool fadeIn;
  Nanos startNs;
  int startTick;  // ticks already gone by at startNs
  int tickWaits;
};

void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class FadeTimingTest : public ScreenTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(FadeTimingTest, WaitsForOneTickAfterEveryPassesPerTickPasses) {
  const TimingCase& c = GetParam();
  machine.AdvanceTo(c.startNs);
  // Gives FadeIn its target. It takes no machine time, so the start stays exactly at startNs.
  screen.SavePalette();

  if (c.fadeIn) {
    screen.FadeIn(c.passesPerTick);
  } else {
    screen.FadeOut(c.passesPerTick);
  }

  // A wait ends on a tick, not a tick's length after it began. Started 12345 ns after tick 5, 64
  // waits end exactly at tick 69. Without waits the clock does not move, because the passes
  // themselves cost no time.
  const Nanos expected = c.tickWaits == 0 ? c.startNs : PitTickTime(c.startTick + c.tickWaits);
  EXPECT_EQ(machine.Now(), expected);
}

// With 3 passes per tick the waits follow passes 3, 6, ..., 63, which makes 21, and pass 64 ends
// the fade without one. With 65 the first group is never full.
INSTANTIATE_TEST_SUITE_P(
    PassesPerTick, FadeTimingTest,
    ::testing::Values(TimingCase{"OutOnePerTick", 1, false, 0, 0, 64},
                      TimingCase{"InOnePerTick", 1, true, 0, 0, 64},
                      TimingCase{"OutTwoPerTick", 2, false, 0, 0, 32},
                      TimingCase{"OutThreePerTick", 3, false, 0, 0, 21},
                      TimingCase{"Out63PerTick", 63, false, 0, 0, 1},
                      TimingCase{"Out64WaitsOnceAfterTheLastPass", 64, false, 0, 0, 1},
                      TimingCase{"In64WaitsOnceAfterTheLastPass", 64, true, 0, 0, 1},
                      TimingCase{"Out0NeverWaits", 0, false, 0, 0, 0},
                      TimingCase{"In0NeverWaits", 0, true, 0, 0, 0},
                      TimingCase{"Out65NeverWaits", 65, false, 0, 0, 0},
                      TimingCase{"In65535NeverWaits", 65535, true, 0, 0, 0},
                      TimingCase{"StartedBetweenTicks", 1, false, PitTickTime(5) + 12'345, 5, 64},
                      TimingCase{"StartedOnATick", 64, true, PitTickTime(9), 9, 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FadeTickWrapTest, TickWordWrappingFromFFFFhToZeroEndsTheWait) {
  platform::VirtualClock clock;
  platform::MachineConfig config;
  // Switched on when the low word of the tick count stands at FFFFh.
  config.timeOfDayAtStart = PitTickTime(0xFFFF) + 1;
  // A wait that misses the wrap would run into this instead of ending.
  config.timeLimit = 10 * platform::kNanosPerSecond;
  platform::Machine machine(clock, config);
  ASSERT_EQ(
      machine.pc().ReadWord(platform::memory::kBiosDataSegment, platform::memory::kBdaTickCount),
      0xFFFF);
  ScreenUtilities screen(machine.pc());

  // At 64 passes per tick there is a single wait, and it is the one that crosses from FFFFh to 0.
  screen.FadeOut(64);

  // Ticks are counted from the switch-on whatever the time of day, so the wait ends at the
  // machine's first tick.
  EXPECT_EQ(machine.Now(), PitTickTime(1));
}

TEST_F(ScreenTest, FadeInAlreadyAtItsTargetChangesNothingButTakesTheSameTime) {
  screen.SetPalette(Distinct());
  screen.SavePalette();

  screen.FadeIn(1);

  EXPECT_EQ(WholeDac(machine), AsVector(Distinct()));
  // All 64 passes run even with nothing left to change, so the length of a fade does not depend on
  // the colours.
  EXPECT_EQ(machine.Now(), PitTickTime(64));
}

// --- Fade values ---------------------------------------------------------------

// A component climbing by one a pass towards `target`, through 64 (kept as 0).
std::uint8_t Climbed(int from, int target, int passes) {
  // The remainder of a negative number is negative in C++, hence the added 64: from 10 to 5 it is
  // -5, then 59 passes. From 3 to 40 it is 37, and equal values give 0.
  const int needed = ((target - from) % 64 + 64) % 64;
  return static_cast<std::uint8_t>(passes >= needed ? target : (from + passes) % 64);
}

TEST_F(ScreenTest, FadeInClimbsThroughTheWrapAndStopsAtTheTarget) {
  // Red reads 10 towards 5: 11, 12, ..., 63, 0, ..., 5 after 59 passes. Green
  // starts at its target, blue below it.
  screen.SetDacEntry(40, 5, 33, 40);
  // The order matters: the target is written and saved first, and only then is the entry moved to
  // the colours the fade starts from.
  screen.SavePalette();
  screen.SetDacEntry(40, 10, 33, 3);

  // One element more than there are passes, so that the index is the number of passes done;
  // element 0 stays unused.
  std::vector<DacColour> seen(65);
  for (int tick = 1; tick <= 64; ++tick) {
    // One pass per tick: at tick n, n passes are done.
    At(PitTickTime(tick),
       [this, &seen, tick] { seen[static_cast<std::size_t>(tick)] = DacAt(40); });
  }
  screen.FadeIn(1);

  for (int passes = 1; passes <= 64; ++passes) {
    SCOPED_TRACE(passes);
    EXPECT_EQ(seen[static_cast<std::size_t>(passes)],
              (DacColour{Climbed(10, 5, passes), 33, Climbed(3, 40, passes)}));
  }
  // After 58 passes red is (10 + 58) % 64 = 4 and the next pass brings it to 5, where the
  // remaining five passes must leave it.
  EXPECT_EQ(seen[58].red, 4);
  EXPECT_EQ(seen[59].red, 5);
  EXPECT_EQ(DacAt(40), (DacColour{5, 33, 40}));
}

TEST_F(ScreenTest, FadeOutLowersEveryComponentByOneAPassToZero) {
  // Three different distances to zero: red needs 63 passes, green one, and blue none. Blue has to
  // stay at 0 rather than wrap to 63.
  screen.SetDacEntry(1, 63, 1, 0);
  screen.SetDacEntry(2, 30, 31, 32);
  std::vector<DacColour> seen(65);
  // The looks have to be scheduled before the fade starts, as FadeOut returns only when all its
  // waits are over.
  for (int tick = 1; tick <= 64; ++tick) {
    At(PitTickTime(tick), [this, &seen, tick] { seen[static_cast<std::size_t>(tick)] = DacAt(1); });
  }

  screen.FadeOut(1);

  EXPECT_EQ(seen[1], (DacColour{62, 0, 0}));
  EXPECT_EQ(seen[32], (DacColour{31, 0, 0}));
  EXPECT_EQ(seen[63], (DacColour{0, 0, 0}));
  EXPECT_EQ(WholeDac(machine), std::vector<DacColour>(256, DacColour{}));
}

TEST_F(ScreenTest, EachFadePassStartsFromWhatTheDacHoldsNow) {
  screen.SetDacEntry(7, 63, 63, 63);
  DacColour afterEleven{};
  // Between passes 10 and 11 something else sets the entry, as an interrupt
  // handler could.
  At(PitTickTime(10), [this] {
    // The index is written once and the three data writes then set red, green and blue in that
    // order.
    pc.Out(platform::ports::kDacWriteIndex, 7);
    pc.Out(platform::ports::kDacData, 5);
    pc.Out(platform::ports::kDacData, 40);
    pc.Out(platform::ports::kDacData, 53);
  });
  At(PitTickTime(11), [this, &afterEleven] { afterEleven = DacAt(7); });

  screen.FadeOut(1);

  // One less than the values written at tick 10. A fade working from its own copy would give 52
  // for all three, as 63 minus 11 passes.
  EXPECT_EQ(afterEleven, (DacColour{4, 39, 52}));
  EXPECT_EQ(DacAt(7), (DacColour{0, 0, 0}));
}

TEST_F(ScreenTest, FadeOutThenFadeInRestoresTheColours) {
  screen.SetPalette(Distinct());
  // FadeOut saves for itself: what was saved before plays no part.
  screen.SavedPalette.fill(DacColour{1, 2, 3});

  screen.FadeOut(1);
  EXPECT_EQ(WholeDac(machine), std::vector<DacColour>(256, DacColour{}));
  EXPECT_EQ(AsVector(screen.SavedPalette), AsVector(Distinct()));

  screen.FadeIn(1);
  EXPECT_EQ(WholeDac(machine), AsVector(Distinct()));
  // Two fades of 64 ticks each, with no time lost between them.
  EXPECT_EQ(machine.Now(), PitTickTime(128));
}

}  // namespace
}  // namespace screen::testing

namespace screen::testing {
namespace {

// Every port access of the routine under test, in order.
struct PortTrace : platform::PortObserver {
  std::vector<std::pair<int, int>> writes;
  int reads = 0;
  void OnPortWrite(std::uint16_t port, std::uint8_t value, Nanos) override {
    // Port and value are kept as a pair of ints, so a write can be compared with an index or a
    // component without casts.
    writes.emplace_back(port, value);
  }
  void OnPortRead(std::uint16_t, std::uint8_t, Nanos) override { ++reads; }
};

TEST_F(ScreenTest, SetPaletteSendsTheWriteIndexBeforeEveryEntry) {
  PortTrace trace;
  machine.AttachPortObserver(&trace);
  Palette palette{};
  palette[1] = DacColour{1, 2, 3};
  screen.SetPalette(palette);
  // Four writes an entry: the index and three components, 1024 in all.
  ASSERT_EQ(trace.writes.size(), 256u * 4);
  for (int entry = 0; entry < 256; ++entry) {
    // The index of an entry stands at position entry * 4, so the routine does not lean on the DAC
    // moving on to the next entry by itself.
    ASSERT_EQ(trace.writes[static_cast<std::size_t>(entry * 4)],
              (std::pair<int, int>{platform::ports::kDacWriteIndex, entry}));
  }
  // Position 4 holds the index of entry 1, so position 5 is its red component.
  EXPECT_EQ(trace.writes[5], (std::pair<int, int>{platform::ports::kDacData, 1}));
  EXPECT_EQ(trace.reads, 0);
}

TEST_F(ScreenTest, AFadePassIsEightPortAccessesAnEntry) {
  PortTrace trace;
  machine.AttachPortObserver(&trace);
  screen.FadeOut(0);  // no tick waits: only the passes
  // The save: a read index an entry. Each pass: read index, three reads,
  // write index, three writes.
  EXPECT_EQ(trace.writes.size(), 256u + 256u * 5 * 64);
  // Three components of 256 entries, read once for the save and once in each of the 64 passes:
  // 49920 reads.
  EXPECT_EQ(trace.reads, 256 * 3 * 65);
}

}  // namespace
}  // namespace screen::testing
