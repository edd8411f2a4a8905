// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/bus.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform {
namespace {

// A device that answers its ports with the low byte of the port number plus
// a tag, and keeps what is written to it.
class TaggedDevice final : public PortDevice {
 public:
  TaggedDevice(std::vector<PortRange> ranges, std::uint8_t tag)
      : ranges_(std::move(ranges)), tag_(tag) {}
  std::span<const PortRange> Ports() const override { return ranges_; }
  std::uint8_t In(std::uint16_t port) override {
    return static_cast<std::uint8_t>((port & 0xFF) + tag_);
  }
  void Out(std::uint16_t port, std::uint8_t value) override { writes.emplace_back(port, value); }
  std::vector<std::pair<int, int>> writes;

 private:
  std::vector<PortRange> ranges_;
  std::uint8_t tag_;
};

class BusTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  Timeline timeline{clock, 0};
  Bus bus{timeline};
};

TEST_F(BusTest, EachPortReachesTheDeviceThatAnswersItAndNoOtherDoes) {
  TaggedDevice keyboard({{0x60, 0x60}, {0x64, 0x64}}, 1);
  TaggedDevice card({{0x388, 0x389}}, 2);
  bus.Connect(keyboard);
  bus.Connect(card);
  const struct {
    std::uint16_t port;
    int read;
  } kReads[] = {{0x60, 0x61},
                {0x64, 0x65},
                {0x388, 0x8A},
                {0x389, 0x8B},
                // Beside and between the ranges nothing answers: the bus floats high.
                {0x5F, 0xFF},
                {0x61, 0xFF},
                {0x63, 0xFF},
                {0x65, 0xFF},
                {0x387, 0xFF},
                {0x38A, 0xFF},
                {0x0000, 0xFF},
                {0xFFFF, 0xFF}};
  for (const auto& read : kReads) {
    SCOPED_TRACE(read.port);
    EXPECT_EQ(bus.In(read.port), read.read);
  }
  bus.Out(0x64, 0xAD);
  bus.Out(0x61, 0x01);
  bus.Out(0x389, 0x20);
  EXPECT_EQ(keyboard.writes, (std::vector<std::pair<int, int>>{{0x64, 0xAD}}));
  EXPECT_EQ(card.writes, (std::vector<std::pair<int, int>>{{0x389, 0x20}}));
}

TEST_F(BusTest, APortOrAnAddressAnsweredTwiceIsAFaultOfTheWiring) {
  TaggedDevice first({{0x3C0, 0x3CF}}, 0);
  bus.Connect(first);
  for (const PortRange range : {PortRange{0x3CF, 0x3D0}, PortRange{0x3B0, 0x3C0},
                                PortRange{0x3C4, 0x3C5}, PortRange{0x300, 0x3FF}}) {
    TaggedDevice second({range}, 0);
    EXPECT_THROW(bus.Connect(second), std::logic_error) << range.first << "-" << range.last;
  }
  std::array<std::uint8_t, 16> window{};
  bus.Map({0xA0000, window});
  std::array<std::uint8_t, 32> other{};
  EXPECT_THROW(bus.Map({0x9FFF0, other}), std::logic_error);  // its last byte at A000:0000
  // The BIOS data area is the bus's own, from the start.
  EXPECT_THROW(bus.Map({0x4F0, other}), std::logic_error);
  bus.Map({0xA0010, other});  // just behind: no overlap
}

TEST_F(BusTest, AWindowIsReachedByEverySegmentAndOffsetOfItsAddresses) {
  std::array<std::uint8_t, 64> window{};
  bus.Map({0xB8000, window});
  bus.WriteWord(0xB800, 0x0010, 0x1234);
  EXPECT_EQ(window[0x10], 0x34);
  EXPECT_EQ(window[0x11], 0x12);
  EXPECT_EQ(bus.ReadByte(0xB801, 0x0000), 0x34);
  EXPECT_EQ(bus.ReadWord(0xB000, 0x8010), 0x1234);
  // A word that would run past the window's end is no access to it.
  EXPECT_THROW(bus.ReadWord(0xB800, 63), std::out_of_range);
  EXPECT_THROW(bus.Block(0xB800, 1, 64), std::out_of_range);
  EXPECT_EQ(bus.Block(0xB800, 0, 64).data(), window.data());
}

}  // namespace
}  // namespace platform
