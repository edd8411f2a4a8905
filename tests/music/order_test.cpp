// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <utility>

#include "hsc_builder.h"
#include "player_fixture.h"

namespace music::testing {
namespace {

// Patterns that play one row each: row 0 breaks to the next entry and sets a
// row to one tick, so tick n plays entry n's pattern.
HscBuilder OneRowPatterns(int patterns) {
  HscBuilder builder(patterns);
  for (int p = 0; p < patterns; ++p) {
    // A cell has one effect byte, so the break and the speed need two channels.
    builder.Cell(p, 0, 0, 0, 0x01).Cell(p, 0, 1, 0, 0xF0);
  }
  return builder;
}

using Visit = std::pair<int, int>;  // order position, pattern

// Watches the path through the order list by way of the player's status. A test writes an order
// over patterns that last one tick, polls the player and compares the entries and patterns it
// visited.
class OrderListTest : public PlayerTest {
 protected:
  // A polled player, so each case starts afresh without moving machine time.
  void StartPolled(std::vector<std::uint8_t> bytes) {
    module = std::move(bytes);
    player.Start(module, /*polled=*/true, /*passOnTicks=*/false);
    // Drops the register writes that the start made, so that later checks see only those of the
    // polls.
    TakeWrites();
  }
  std::vector<Visit> Play(int count) {
    std::vector<Visit> visits;
    for (int i = 0; i < count; ++i) {
      player.Poll();
      // Read after the poll, the status still names the entry just played, although its row has
      // already broken off. The next entry shows once its own first row plays.
      const PlayerStatusBlock status = Status();
      visits.emplace_back(status.OrderPosition, status.PatternNumber);
    }
    return visits;
  }
};

// Writes the entries as raw bytes into a copy, so any value can be tried. The length is not
// checked: the order has to fit into the list, or it would run over the patterns behind it.
std::vector<std::uint8_t> WithOrder(const HscBuilder& builder,
                                    const std::vector<std::uint8_t>& order) {
  std::vector<std::uint8_t> bytes = builder.Bytes();
  for (std::size_t i = 0; i < order.size(); ++i) bytes[hsc::kOrderOffset + i] = order[i];
  return bytes;
}

TEST_F(OrderListTest, FollowsEntriesJumpsAndEnds) {
  const struct {
    const char* what;
    int patterns;
    std::vector<std::uint8_t> order;
    std::vector<Visit> visits;
  } cases[] = {
      {"the end starts over", 3, {0, 1, 2, 0xFF}, {{0, 0}, {1, 1}, {2, 2}, {0, 0}, {1, 1}}},
      {"a jump loops the song", 3, {2, 0x83, 9, 1, 0x80}, {{0, 2}, {3, 1}, {0, 2}, {3, 1}}},
      {"a pattern the file lacks ends the list", 2, {0, 1, 7, 1}, {{0, 0}, {1, 1}, {0, 0}}},
      {"numbers from 32h to 7Fh end it too", 2, {1, 0x40, 0}, {{0, 1}, {0, 1}}},
      {"B2h and above end it", 2, {1, 0, 0xB2, 1}, {{0, 1}, {1, 0}, {0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartPolled(WithOrder(OneRowPatterns(c.patterns), c.order));
    EXPECT_EQ(Play(static_cast<int>(c.visits.size())), c.visits);
  }
}

TEST_F(OrderListTest, EntryFortyNineIsTheLastJumpTarget) {
  std::vector<std::uint8_t> order(50, hsc::kOrderEnd);
  // B1h - 80h = 49. After entry 49 the list is over, so play returns to entry 0, which jumps to 49
  // again.
  order[0] = 0xB1;
  order[49] = 1;
  StartPolled(WithOrder(OneRowPatterns(2), order));
  EXPECT_EQ(Play(3), (std::vector<Visit>{{49, 1}, {49, 1}, {49, 1}}));
}

TEST_F(OrderListTest, EntryFiftyIsNeverPlayed) {
  std::vector<std::uint8_t> order(51, 0);
  // The only entry with pattern 1: if it were played, visit 50 would be (50, 1) instead of the
  // return to (0, 0).
  order[50] = 1;
  StartPolled(WithOrder(OneRowPatterns(2), order));
  const std::vector<Visit> visits = Play(52);
  EXPECT_EQ(visits[49], Visit(49, 0));
  EXPECT_EQ(visits[50], Visit(0, 0));
}

// The two entries jump to each other for ever, so the search for a pattern has to give up by
// itself. The note on channel 2 would cause writes if row 0 were played after all; the player
// still reports that it is playing.
TEST_F(OrderListTest, AListWithNoWayToAPatternPlaysNothing) {
  HscBuilder builder = OneRowPatterns(1);
  builder.Order({0x81, 0x80}).Cell(0, 0, 2, 49, 0);
  Start(builder.Bytes());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(NextTick(), "");
  EXPECT_EQ(Status().Row, 0);
  EXPECT_EQ(Status().Playing, 255);
}

TEST_F(OrderListTest, RowsRunToSixtyFourThenTheNextEntry) {
  HscBuilder builder(2);
  // The speed set in row 0 holds for the rows after it, so 65 ticks play 65 rows: all of pattern 1
  // and the first row of pattern 0.
  builder.Order({1, 0}).Cell(1, 0, 0, 0, 0xF0);
  Start(builder.Bytes());
  std::vector<int> rows;
  for (int i = 0; i < 65; ++i) {
    NextTick();
    rows.push_back(Status().Row);
    if (i == 63) {
      EXPECT_EQ(Status().OrderPosition, 0);
      EXPECT_EQ(Status().PatternNumber, 1);
    }
  }
  EXPECT_EQ(rows[0], 1) << "Row names the next row";
  EXPECT_EQ(rows[62], 63);
  EXPECT_EQ(rows[63], 0);
  EXPECT_EQ(rows[64], 1);
  EXPECT_EQ(Status().OrderPosition, 1);
  EXPECT_EQ(Status().PatternNumber, 0);
}

TEST_F(OrderListTest, BreakAndJumpTakeEffectAfterTheWholeRow) {
  const struct {
    const char* what;
    std::uint8_t channel3Effect;
    std::uint8_t channel5Effect;
    Visit next;
  } cases[] = {
      {"a break goes to row 0 of the next entry", 0x01, 0x00, {1, 2}},
      {"a jump goes to row 0 of entry x", 0xD3, 0x00, {3, 0}},
      {"the later channel's break wins", 0xD3, 0x01, {1, 2}},
      {"the later channel's jump wins", 0x01, 0xD3, {3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HscBuilder builder(3);
    // No entry has the same number as its pattern, so a mix-up of the two shows in the visits.
    builder.Order({1, 2, 1, 0})
        .Cell(1, 5, 0, 0, 0xF0)
        .Cell(1, 5, 3, 0, c.channel3Effect)
        .Cell(1, 5, 5, 0, c.channel5Effect)
        .Cell(1, 5, 8, 49, 0);  // channel 8 after the break still plays
    StartPolled(builder.Bytes());
    for (int i = 0; i < 2 * 5; ++i) player.Poll();  // rows 0 to 4 at two ticks each
    TakeWrites();
    player.Poll();
    // Channel 8's note: key off, then F-number 363 = 16Bh in octave 4. The low byte is 6Bh, and
    // 31h is key-on 20h, block 10h and the top bit 1.
    EXPECT_EQ(TakeWrites(), "B8=00 A8=6B B8=31");
    EXPECT_EQ(Status().Row, 0);
    player.Poll();  // speed 1 now
    EXPECT_EQ(Visit(Status().OrderPosition, Status().PatternNumber), c.next);
    EXPECT_EQ(Status().Row, 1);
  }
}

}  // namespace
}  // namespace music::testing
