// SPDX-License-Identifier: GPL-2.0-or-later
// Facts of the shipped music module, read from its own bytes by walking the
// order list the way the player does.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "assets/embedded_assets.h"

namespace assets::test {
namespace {

constexpr std::size_t kInstrumentsSize = 128 * 12;
constexpr std::size_t kOrderOffset = kInstrumentsSize;
constexpr std::size_t kOrderSize = 51;
constexpr std::size_t kPatternsOffset = kOrderOffset + kOrderSize;
constexpr std::size_t kPatternSize = 64 * 9 * 2;
constexpr int kChannels = 9;
constexpr double kTicksPerSecond = 18.2;

std::size_t PatternCount() { return (MusicBlock().size() - kPatternsOffset) / kPatternSize; }

struct Cell {
  std::uint8_t note;
  std::uint8_t effect;
};

Cell CellAt(int pattern, int row, int channel) {
  const std::size_t at = kPatternsOffset + static_cast<std::size_t>(pattern) * kPatternSize +
                         static_cast<std::size_t>(row * kChannels + channel) * 2;
  return {MusicBlock()[at], MusicBlock()[at + 1]};
}

bool IsNote(std::uint8_t note) { return note >= 1 && note <= 96; }

struct RowVisit {
  std::size_t orderEntry;
  int pattern;
  int row;
};

// Plays through the order list from entry 0 until play would go back to an
// entry already played (a backward jump, an end mark, the wrap after entry
// 50), calling `visit` for every row. Returns the ticks that took.
int WalkFirstPass(const std::function<void(const RowVisit&)>& visit) {
  const auto order = MusicBlock().subspan(kOrderOffset, kOrderSize);
  std::size_t entry = 0;
  int startRow = 0;
  int speed = 2;
  int ticks = 0;
  while (entry < kOrderSize) {
    const std::uint8_t value = order[entry];
    if (value >= 0x80 && value <= 0xB1) {
      const std::size_t target = value & 0x7F;
      if (target <= entry) {
        break;
      }
      entry = target;
      continue;
    }
    if (value >= PatternCount()) {
      break;
    }
    std::optional<std::size_t> jump;
    for (int row = startRow; row < 64 && !jump; ++row) {
      visit({entry, value, row});
      for (int channel = 0; channel < kChannels; ++channel) {
        const Cell cell = CellAt(value, row, channel);
        if (cell.note & 0x80) {
          continue;  // an instrument change carries no effect
        }
        if (cell.effect == 0x01) {
          jump = entry + 1;
        } else if ((cell.effect >> 4) == 0xD) {
          jump = cell.effect & 0x0F;
        } else if ((cell.effect >> 4) == 0xF) {
          speed = (cell.effect & 0x0F) + 1;
        }
      }
      ticks += speed;
    }
    startRow = 0;
    const std::size_t next = jump.value_or(entry + 1);
    if (next <= entry) {
      break;
    }
    entry = next;
  }
  return ticks;
}

TEST(MusicBlock, HasTheModuleLayout) {
  const auto block = MusicBlock();
  ASSERT_EQ(block.size(), 15413u);
  EXPECT_EQ(PatternCount(), 12u);
  EXPECT_EQ(kPatternsOffset + PatternCount() * kPatternSize + 2, block.size());
  EXPECT_EQ(block[block.size() - 2], 0);
  EXPECT_EQ(block[block.size() - 1], 0);
}

TEST(MusicBlock, OrderListNamesOnlyExistingPatternsAndEndsCleanly) {
  const auto order = MusicBlock().subspan(kOrderOffset, kOrderSize);
  std::set<int> played;
  std::size_t entry = 0;
  for (; entry < kOrderSize && order[entry] < 0x80; ++entry) {
    ASSERT_LT(order[entry], PatternCount()) << "entry " << entry;
    played.insert(order[entry]);
  }
  ASSERT_LT(entry, kOrderSize) << "the list should end with an end mark or a jump";
  const std::uint8_t end = order[entry];
  EXPECT_TRUE(end == 0xFF || (end & 0x7F) < entry) << "end byte " << int{end};
  EXPECT_EQ(played.size(), PatternCount()) << "every pattern should be played";
}

TEST(MusicBlock, PlaysAboutTwoMinutesBeforeLooping) {
  const double seconds = WalkFirstPass([](const RowVisit&) {}) / kTicksPerSecond;
  EXPECT_GT(seconds, 100.0);
  EXPECT_LT(seconds, 140.0);
}

struct FirstNote {
  std::optional<RowVisit> where;
  int instrument = 0;
  bool volumeChangedBefore = false;
};

std::array<FirstNote, kChannels> FindFirstNotes() {
  std::array<FirstNote, kChannels> first{};
  for (int channel = 0; channel < kChannels; ++channel) {
    first[static_cast<std::size_t>(channel)].instrument = channel;  // the player's start
  }
  WalkFirstPass([&first](const RowVisit& visit) {
    for (int channel = 0; channel < kChannels; ++channel) {
      FirstNote& note = first[static_cast<std::size_t>(channel)];
      if (note.where) {
        continue;
      }
      const Cell cell = CellAt(visit.pattern, visit.row, channel);
      if (cell.note & 0x80) {
        note.instrument = cell.effect & 0x7F;
        continue;
      }
      const int command = cell.effect >> 4;
      // Ax, Bx, Cx and the fade-in change attenuations the level is made of.
      if (command == 0xA || command == 0xB || command == 0xC || cell.effect == 0x03) {
        note.volumeChangedBefore = true;
      }
      if (IsNote(cell.note)) {
        note.where = visit;
      }
    }
  });
  return first;
}

TEST(MusicBlock, FirstNoteOfEachChannelGivesTheExpectedLevel) {
  const std::array<int, kChannels> expected = {14, 13, 12, 12, 12, 15, 15, 13, 15};
  const auto first = FindFirstNotes();
  for (int channel = 0; channel < kChannels; ++channel) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    const FirstNote& note = first[static_cast<std::size_t>(channel)];
    ASSERT_TRUE(note.where.has_value()) << "the channel never plays";
    ASSERT_FALSE(note.volumeChangedBefore);
    const std::size_t instrument = static_cast<std::size_t>(note.instrument) * 12;
    // Bytes 2 and 3: carrier and modulator attenuation in bits 0 to 5.
    const int carrier = MusicBlock()[instrument + 2] & 0x3F;
    const int modulator = MusicBlock()[instrument + 3] & 0x3F;
    EXPECT_EQ(std::min(15, (128 - carrier - modulator) / 8),
              expected[static_cast<std::size_t>(channel)]);
  }
}

TEST(MusicBlock, TheVoicesEnterSectionBySection) {
  // The tune builds up: pads and arpeggio open the intro alone, bass and
  // hi-hat join with its second pattern, and lead, counter-line and drums
  // come in with the verse. Each enters in the first bar of its section.
  struct Entry {
    const char* voice;
    int channel;
    std::size_t orderEntry;
  };
  const std::vector<Entry> entries = {
      {"lead", 0, 2}, {"counter", 1, 2}, {"low pad", 2, 0}, {"high pad", 3, 0}, {"arpeggio", 4, 0},
      {"bass", 5, 1}, {"kick", 6, 2},    {"snare", 7, 2},   {"hi-hat", 8, 1},
  };
  const auto first = FindFirstNotes();
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.voice);
    const FirstNote& note = first[static_cast<std::size_t>(entry.channel)];
    ASSERT_TRUE(note.where.has_value());
    EXPECT_EQ(note.where->orderEntry, entry.orderEntry);
    EXPECT_LT(note.where->row, 16);
  }
}

TEST(MusicBlock, TheKickFallsInEverySectionItPlays) {
  // A kick that rings at one pitch is a knock, not a thump: rows after its
  // hits slide it down (effect 2x) wherever it plays.
  constexpr int kKick = 6;
  std::set<std::size_t> withHits;
  std::set<std::size_t> withFalls;
  WalkFirstPass([&](const RowVisit& visit) {
    const Cell cell = CellAt(visit.pattern, visit.row, kKick);
    if (IsNote(cell.note)) withHits.insert(visit.orderEntry);
    if (cell.note == 0 && (cell.effect >> 4) == 0x2 && (cell.effect & 0x0F) > 0) {
      withFalls.insert(visit.orderEntry);
    }
  });
  ASSERT_FALSE(withHits.empty());
  EXPECT_EQ(withFalls, withHits);
}

TEST(MusicBlock, EveryChannelKeepsPlayingThroughTheSong) {
  // Each level bar should move in most of the song, not only at its start.
  std::array<std::set<std::size_t>, kChannels> entriesWithNotes;
  std::set<std::size_t> entries;
  WalkFirstPass([&](const RowVisit& visit) {
    entries.insert(visit.orderEntry);
    for (int channel = 0; channel < kChannels; ++channel) {
      if (IsNote(CellAt(visit.pattern, visit.row, channel).note)) {
        entriesWithNotes[static_cast<std::size_t>(channel)].insert(visit.orderEntry);
      }
    }
  });
  for (int channel = 0; channel < kChannels; ++channel) {
    EXPECT_GE(entriesWithNotes[static_cast<std::size_t>(channel)].size() * 4, entries.size() * 3)
        << "channel " << channel;
  }
}

}  // namespace
}  // namespace assets::test
