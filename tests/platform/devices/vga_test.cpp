#include <gtest/gtest.h>

#include <vector>

#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "tests/platform/machine_fixture.h"

namespace platform {
namespace {

using testing::MachineTest;

// The adapter through its ports, and the frames it scans out.

// --- DAC ---------------------------------------------------------------------

TEST_F(MachineTest, DacWritesRedGreenBlueAndAdvancesAfterBlue) {
  pc.Out(ports::kDacWriteIndex, 10);
  for (const int v : {1, 2, 3, 4, 5, 6}) pc.Out(ports::kDacData, static_cast<std::uint8_t>(v));
  pc.Out(ports::kDacReadIndex, 10);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(pc.In(ports::kDacData));
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MachineTest, DacKeepsTheLowSixBitsOfEachByte) {
  pc.Out(ports::kDacWriteIndex, 0);
  for (const int v : {64, 0xFF, 63}) pc.Out(ports::kDacData, static_cast<std::uint8_t>(v));
  pc.Out(ports::kDacReadIndex, 0);
  EXPECT_EQ(pc.In(ports::kDacData), 0);
  EXPECT_EQ(pc.In(ports::kDacData), 63);
  EXPECT_EQ(pc.In(ports::kDacData), 63);
}

TEST_F(MachineTest, DacIndexWrapsFromEntry255ToEntry0) {
  pc.Out(ports::kDacWriteIndex, 255);
  for (const int v : {7, 8, 9, 10, 11, 12}) pc.Out(ports::kDacData, static_cast<std::uint8_t>(v));
  EXPECT_EQ(machine.dac().Table()[255 * 3], 7);
  EXPECT_EQ(machine.dac().Table()[0], 10);
}

TEST_F(MachineTest, RepeatedDacReadsOfEqualComponentsAreNotPolls) {
  pc.Out(ports::kDacWriteIndex, 3);
  for (int i = 0; i < 3; ++i) pc.Out(ports::kDacData, 20);
  const Nanos before = machine.Now();
  pc.Out(ports::kDacReadIndex, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pc.In(ports::kDacData), 20);
  EXPECT_EQ(machine.Now(), before);
}

struct PortLog : PortObserver {
  std::vector<std::pair<int, int>> writes;
  std::vector<std::pair<int, int>> reads;
  void OnPortWrite(std::uint16_t port, std::uint8_t value, Nanos) override {
    writes.emplace_back(port, value);
  }
  void OnPortRead(std::uint16_t port, std::uint8_t value, Nanos) override {
    reads.emplace_back(port, value);
  }
};

TEST_F(MachineTest, APortObserverSeesEveryAccessInOrder) {
  PortLog log;
  machine.AttachPortObserver(&log);
  pc.Out(ports::kDacWriteIndex, 4);
  pc.Out(ports::kDacData, 70);
  pc.Out(ports::kDacReadIndex, 4);
  pc.In(ports::kDacData);
  EXPECT_EQ(log.writes, (std::vector<std::pair<int, int>>{{0x3C8, 4}, {0x3C9, 70}, {0x3C7, 4}}));
  EXPECT_EQ(log.reads, (std::vector<std::pair<int, int>>{{0x3C9, 6}}));
}

TEST_F(MachineTest, PresetRowScanIsWrittenThroughTheCrtcPorts) {
  pc.Out(ports::kCrtcIndex, ports::kCrtcPresetRowScan);
  pc.Out(ports::kCrtcData, 9);
  EXPECT_EQ(machine.CrtcRegister(ports::kCrtcPresetRowScan), 9);
}

// --- Frames --------------------------------------------------------------------

struct FrameLog : FrameSink {
  std::vector<VideoFrame> frames;
  void OnFrame(VideoFrame& frame) override { frames.push_back(frame); }
};

TEST_F(MachineTest, FramesShowMemoryAtTheEndOfTheScanAndTheRowScanLatchedAtTheStart) {
  FrameLog log;
  machine.AttachFrameSink(&log);
  machine.AdvanceTo(machine.timing().ScanOutEnd(0));
  ASSERT_EQ(log.frames.size(), 1u);
  EXPECT_EQ(log.frames[0].time, machine.timing().ScanOutEnd(0));
  EXPECT_EQ(log.frames[0].cells.size(), 80u * 26 * 2);
  // Written after frame 0 began: it waits for frame 1.
  pc.Out(ports::kCrtcIndex, ports::kCrtcPresetRowScan);
  pc.Out(ports::kCrtcData, 5);
  machine.AdvanceTo(machine.timing().ScanOutEnd(0) + 1);
  // Half-way through frame 1's scan the text changes: frame 1 shows it.
  machine.AdvanceTo((machine.timing().FrameStart(1) + machine.timing().ScanOutEnd(1)) / 2);
  pc.Out(ports::kCrtcData, 6);
  pc.Out(ports::kCrtcData, 7);
  pc.WriteByte(memory::kTextSegment, 0, 'Q');
  machine.AdvanceTo(machine.timing().ScanOutEnd(2));
  ASSERT_EQ(log.frames.size(), 3u);
  EXPECT_EQ(log.frames[0].presetRowScan, 0);
  EXPECT_EQ(log.frames[1].presetRowScan, 5);
  EXPECT_EQ(log.frames[1].cells[0], 'Q');
  // The last of the writes during frame 1 is what frame 2 takes up.
  EXPECT_EQ(log.frames[2].presetRowScan, 7);

  pc.bios().SetVideoMode(0x13);
  pc.WriteByte(memory::kGraphicsSegment, 0, 9);
  machine.AdvanceTo(
      machine.timing().ScanOutEnd(0));  // mode 13h's first frame began at the mode set
  ASSERT_EQ(log.frames.back().mode, VideoMode::kGraphics320x200);
  EXPECT_EQ(log.frames.back().pixels[0], 9);
  EXPECT_EQ(log.frames.back().number, 3u);
}

TEST(DisplayTiming, RefreshIsSeventyHertzInBothModes) {
  DisplayTiming timing;
  for (VideoMode mode : {VideoMode::kText80x25, VideoMode::kGraphics320x200}) {
    timing.Restart(0, mode);
    const Nanos hundredFrames = timing.FrameStart(100);
    EXPECT_NEAR(100.0 * kNanosPerSecond / static_cast<double>(hundredFrames), 70.086, 0.001);
  }
}

}  // namespace
}  // namespace platform
