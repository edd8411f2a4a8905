// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/opl/opl_registers.h"

#include <gtest/gtest.h>

#include <set>

namespace platform::opl {
namespace {

// Checks the arithmetic that turns a channel number into register addresses and a pitch into the
// key and block byte. Channels come in groups of three whose slots start 8 apart, with each
// carrier 3 above its modulator: channel 3 has its levels at 40h + 08h = 48h and at 4Bh. The cases
// take the first and last channel of each group.
TEST(OplRegistersTest, EachChannelReachesItsOwnOperatorAndChannelRegisters) {
  const struct {
    int channel;
    std::uint8_t modulatorLevel;
    std::uint8_t carrierLevel;
    std::uint8_t carrierWaveform;
    std::uint8_t keyBlock;
  } cases[] = {
      {0, 0x40, 0x43, 0xE3, 0xB0}, {2, 0x42, 0x45, 0xE5, 0xB2}, {3, 0x48, 0x4B, 0xEB, 0xB3},
      {5, 0x4A, 0x4D, 0xED, 0xB5}, {6, 0x50, 0x53, 0xF3, 0xB6}, {8, 0x52, 0x55, 0xF5, 0xB8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(ModulatorRegister(kRegLevel, c.channel), c.modulatorLevel);
    EXPECT_EQ(CarrierRegister(kRegLevel, c.channel), c.carrierLevel);
    EXPECT_EQ(CarrierRegister(kRegWaveform, c.channel), c.carrierWaveform);
    EXPECT_EQ(ChannelRegister(kRegKeyBlock, c.channel), c.keyBlock);
  }
}

TEST(OplRegistersTest, TheChannelsShareNoSlotAndLeaveTheGapsUnused) {
  std::set<int> slots;
  for (int c = 0; c < kChannels; ++c) {
    slots.insert(ModulatorSlot(c));
    slots.insert(CarrierSlot(c));
  }
  // A set drops duplicates, so the full size proves that no two operators share a slot.
  EXPECT_EQ(slots.size(), 2u * kChannels);
  for (const int gap : {0x06, 0x07, 0x0E, 0x0F}) EXPECT_EQ(slots.count(gap), 0u) << gap;
  EXPECT_LT(*slots.rbegin(), kOperatorSlots);
}

// Key-on is 20h, the block sits in bits 2 to 4 and the F-number's bits 8 and 9 in bits 0 and 1.
// Key on, block 4 and 241h give 20h + 10h + 02h = 32h; 0FFh has no top bits and adds nothing.
TEST(OplRegistersTest, KeyBlockValuePacksKeyOctaveAndTheFNumberTop) {
  const struct {
    bool keyOn;
    int block;
    std::uint16_t fNumber;
    std::uint8_t value;
  } cases[] = {
      {true, 4, 0x241, 0x32},
      {false, 7, 0x3FF, 0x1F},
      {true, 0, 0x16E, 0x21},
      {false, 0, 0x0FF, 0x00},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyBlockValue(c.keyOn, c.block, c.fNumber), c.value)
        << c.keyOn << " " << c.block << " " << c.fNumber;
  }
}

}  // namespace
}  // namespace platform::opl
