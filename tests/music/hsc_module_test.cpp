// SPDX-License-Identifier: GPL-2.0-or-later
#include "music/hsc_module.h"

#include <gtest/gtest.h>

#include "hsc_builder.h"

namespace music::hsc {
namespace {

// Checks how raw module bytes become pattern counts, instruments, order entries and cells. Most
// tests lay out bytes with HscBuilder, hand them to a Module and read them back through its
// accessors; the first needs only a size. Short input is legal throughout: what the bytes don't
// reach reads as zeros, as the end of the order list or as no patterns.
TEST(HscModuleTest, CountsOnlyWholePatternsAndAtMostFifty) {
  const struct {
    std::size_t size;
    int patterns;
  } cases[] = {
      {0, 0},
      {kPatternsOffset - 1, 0},
      {kSmallestPlayableSize - 1, 0},
      {kSmallestPlayableSize, 1},
      {15'413, 12},  // 12 patterns and 2 bytes over
      {kPatternsOffset + 50 * kPatternBytes, 50},
      {kPatternsOffset + 60 * kPatternBytes, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PatternCountForSize(c.size), c.patterns) << c.size << " bytes";
  }
}

// The correction exchanges the values 01 and 11 of the top two bits, which is not the same as
// swapping the two bits. 4Ah is 01 001010b and becomes 11 001010b = CAh; 8Ah, with 10 on top,
// stays, and so do the low six bits.
TEST(HscModuleTest, SwapsTheKeyScaleBitsOfBothLevelBytes) {
  const struct {
    std::uint8_t stored;
    std::uint8_t corrected;
  } cases[] = {{0x00, 0x00}, {0x3F, 0x3F}, {0x4A, 0xCA}, {0xCA, 0x4A}, {0x8A, 0x8A}};
  for (const auto& c : cases) {
    testing::HscBuilder builder(1);
    builder.Instrument(5, {0, 0, c.stored, c.stored, 0, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<std::uint8_t> bytes = builder.Bytes();
    const Module module(bytes);
    EXPECT_EQ(module.InstrumentAt(5)[kCarrierLevel], c.corrected) << int{c.stored};
    EXPECT_EQ(module.InstrumentAt(5)[kModulatorLevel], c.corrected) << int{c.stored};
    // The caller's bytes stay as they were.
    EXPECT_EQ(bytes, builder.Bytes());
  }
}

TEST(HscModuleTest, ReadsAShortFileAsFarAsItGoes) {
  testing::HscBuilder builder(1);
  builder.Instrument(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).Order({0, 0x81, 7});
  const std::vector<std::uint8_t>& full = builder.Bytes();

  // Cut inside instrument 0: its first bytes, zeros after.
  const Module cutInInstrument(std::span<const std::uint8_t>(full).first(5));
  EXPECT_EQ(cutInInstrument.InstrumentAt(0), (Instrument{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(cutInInstrument.OrderEntry(0), kOrderEnd);
  EXPECT_EQ(cutInInstrument.PatternCount(), 0);

  // Cut inside the order list: the entries it has, then the end.
  const Module cutInOrder(std::span<const std::uint8_t>(full).first(kOrderOffset + 2));
  EXPECT_EQ(cutInOrder.OrderEntry(0), 0);
  EXPECT_EQ(cutInOrder.OrderEntry(1), 0x81);
  // The full file holds 7 here, so the end mark comes from the cut and not from a stored byte.
  EXPECT_EQ(cutInOrder.OrderEntry(2), kOrderEnd);
  EXPECT_EQ(cutInOrder.PatternCount(), 0);
}

TEST(HscModuleTest, InstrumentNumbersWrapAtSevenBits) {
  testing::HscBuilder builder(1);
  builder.Instrument(3, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  const Module module(builder.Bytes());
  // 83h without its top bit is 3. Comparing addresses shows it is the same entry, not an equal
  // copy.
  EXPECT_EQ(&module.InstrumentAt(0x83), &module.InstrumentAt(3));
}

TEST(HscModuleTest, CellsAreNoteThenEffectByRowAndChannel) {
  testing::HscBuilder builder(2);
  builder.Cell(1, 63, 8, 0x2A, 0xF3).Cell(0, 0, 0, 0x01, 0x10);
  const Module module(builder.Bytes());
  EXPECT_EQ(module.CellAt(1, 63, 8).note, 0x2A);
  EXPECT_EQ(module.CellAt(1, 63, 8).effect, 0xF3);
  EXPECT_EQ(module.CellAt(0, 0, 0).note, 0x01);
  EXPECT_EQ(module.CellAt(0, 0, 0).effect, 0x10);
  // The same row and channel one pattern earlier: the write to pattern 1 must not show up here.
  EXPECT_EQ(module.CellAt(0, 63, 8).note, 0);
}

}  // namespace
}  // namespace music::hsc
