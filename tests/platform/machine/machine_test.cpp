// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/bios/bios_data_area.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "tests/platform/machine_fixture.h"

namespace platform {
namespace {

using testing::MachineTest;

struct FrameLog : FrameSink {
  std::vector<VideoFrame> frames;
  // Stores a copy, so that a logged frame stays as it was when later ones arrive.
  void OnFrame(VideoFrame& frame) override { frames.push_back(frame); }
};

struct AudioLog : AudioSink {
  std::vector<Nanos> untils;
  std::size_t samples = 0;
  void OnAudio(std::span<const std::int16_t> s, Nanos until) override {
    untils.push_back(until);
    samples += s.size();
  }
};

// A chip that makes silence and counts the renders it was asked for.
struct SilentChip : OplChip {
  std::int64_t rendered = 0;
  int renders = 0;
  void WritePort(std::uint16_t, std::uint8_t, Nanos) override {}
  std::uint8_t ReadPort(std::uint16_t, Nanos) override { return 0; }
  // The end is an absolute sample number, not a count. A call that asks for nothing new still
  // raises the render count, which lets a test see that the chip was left alone altogether.
  void RenderSamples(std::int64_t end, std::vector<std::int16_t>& out) override {
    ++renders;
    for (; rendered < end; ++rendered) out.push_back(0);
  }
};

// A sink at 1,000 Hz: one sample a millisecond.
constexpr std::int64_t kMillisecondRateHz = 1'000;

TEST_F(MachineTest, AudioIsHandedOverEveryPeriodWhicheverIsAttachedFirst) {
  AudioLog log;
  SilentChip chip;
  machine.AttachAudioSink(&log, kMillisecondRateHz, 20 * kNanosPerMillisecond);
  machine.AttachChip(&chip);
  // The 5 ns past the fifth period are too short for another sample, but they make the flush below
  // hand over up to a time later than the last regular one.
  machine.AdvanceTo(100 * kNanosPerMillisecond + 5);
  std::vector<Nanos> expected;
  for (Nanos ms = 20; ms <= 100; ms += 20) expected.push_back(ms * kNanosPerMillisecond);
  EXPECT_EQ(log.untils, expected);
  EXPECT_EQ(log.samples, 100u);
  machine.FlushAudio();
  EXPECT_EQ(log.untils.back(), machine.Now());
}

// Without a sink the chip only keeps its registers: nothing is rendered, and
// a flush has nothing to do. With one, its rate and the pacer's stretch reach
// the output stage.
TEST_F(MachineTest, TheChipIsAskedForSoundOnlyWhenSomeoneListens) {
  SilentChip chip;
  machine.AttachChip(&chip);
  pc.bios().SetVideoMode(0x13);
  machine.AdvanceTo(500 * kNanosPerMillisecond);
  machine.FlushAudio();
  EXPECT_EQ(chip.renders, 0);
  // The stretch belongs to the output stage, which needs a sink, so setting it before one is
  // attached is an error.
  EXPECT_THROW(machine.SetAudioStretch(1.01), std::logic_error);

  AudioLog log;
  machine.AttachAudioSink(&log, kMillisecondRateHz, 100 * kNanosPerMillisecond);
  machine.AdvanceTo(600 * kNanosPerMillisecond);
  EXPECT_EQ(chip.rendered, opl::NativeSampleAt(600 * kNanosPerMillisecond));
  // The sink came at 500 ms, yet it gets 600 samples by 600 ms: the count runs from machine time
  // 0, not from the moment of attaching.
  EXPECT_EQ(log.samples, 600u);
  machine.SetAudioStretch(1.05);
  machine.AdvanceTo(700 * kNanosPerMillisecond);
  // At a stretch of 1.05 the next 100 ms give 105 samples instead of 100, on top of the 600.
  EXPECT_EQ(log.samples, 705u);
  EXPECT_THROW(machine.SetAudioStretch(1.5), std::invalid_argument);
}

TEST_F(MachineTest, AudioWithFramesIsHandedOverBeforeEachFrameAndAtAModeSet) {
  AudioLog log;
  SilentChip chip;
  FrameLog frames;
  machine.AttachFrameSink(&frames);
  machine.AttachChip(&chip);
  machine.AttachAudioSink(&log, kMillisecondRateHz, Machine::kAudioWithFrames);
  machine.AdvanceTo(machine.timing().ScanOutEnd(1));
  const Nanos modeSet = machine.Now() + kNanosPerMillisecond;
  machine.AdvanceTo(modeSet);
  pc.bios().SetVideoMode(0x13);
  // The mode set restarted the frame timing, so index 0 now means the first frame of mode 13h,
  // which is the third one logged.
  machine.AdvanceTo(machine.timing().ScanOutEnd(0));
  ASSERT_EQ(frames.frames.size(), 3u);
  // Four hand-overs for three frames: the one at the mode set has no frame of its own and closes
  // the sound of the old mode.
  EXPECT_EQ(log.untils, (std::vector<Nanos>{frames.frames[0].time, frames.frames[1].time, modeSet,
                                            frames.frames[2].time}));
}

// --- Polls ---------------------------------------------------------------------

TEST_F(MachineTest, RetracePollsLandExactlyOnTheEdges) {
  pc.bios().SetVideoMode(0x13);
  // The mode set starts frame 0, so the edges below are measured from here.
  const Nanos origin = machine.Now();
  auto retrace = [&] { return (pc.In(ports::kInputStatus1) & ports::kVerticalRetraceBit) != 0; };
  // Lines 412 and 414 of frame 0, then line 412 of frame 1, at 800 dots a line
  // and 25.175 MHz.
  while (!retrace()) pc.AwaitChange(PolledSource::kInputStatus);
  // 412 lines of 800 dots are 329,600 dots, which take 13,092,353 ns at 25.175 MHz, with the
  // fraction cut off.
  EXPECT_EQ(machine.Now() - origin, 13'092'353);
  while (retrace()) pc.AwaitChange(PolledSource::kInputStatus);
  EXPECT_EQ(machine.Now() - origin, 13'155'908);
  while (!retrace()) pc.AwaitChange(PolledSource::kInputStatus);
  // A frame has 449 lines, so this edge is 449 + 412 = 861 lines after the origin.
  EXPECT_EQ(machine.Now() - origin, 27'360'476);
}

TEST_F(MachineTest, TickPollLandsOnTheNextTickAndCountsIt) {
  auto tickWord = [&] { return pc.ReadWord(memory::kBiosDataSegment, memory::kBdaTickCount); };
  const std::uint16_t first = tickWord();
  int waits = 0;
  while (tickWord() == first) {
    pc.AwaitChange(PolledSource::kTickWord);
    ++waits;
  }
  // A single wait must be enough: AwaitChange goes straight to the tick and not through steps in
  // between.
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(machine.Now(), PitTickTime(1));
  // BiosData is read by the byte, so this is the low byte of the tick word; the cast lets the
  // expected value wrap in the same way.
  EXPECT_EQ(machine.BiosData()[memory::kBdaTickCount], static_cast<std::uint8_t>(first + 1));
}

TEST_F(MachineTest, AKeyPollWaitsForTheKeyThatArrives) {
  machine.ScheduleKeyPress(3 * kNanosPerSecond, ScanCode{0x1C});
  while (!pc.bios().PeekKeystroke()) pc.AwaitChange(PolledSource::kKeyboardRing);
  EXPECT_EQ(machine.Now(), 3 * kNanosPerSecond);
}

// Time moves where a wait is stated and nowhere else: a read repeated with the
// same result is just a read, whatever it reads.
TEST_F(MachineTest, ReadsRepeatedWithTheSameResultReturnAtOnce) {
  const struct {
    const char* what;
    std::function<std::uint32_t()> read;
  } kReads[] = {
      {"text memory", [&] { return pc.ReadByte(memory::kTextSegment, 0); }},
      {"graphics memory", [&] { return pc.ReadWord(memory::kGraphicsSegment, 100); }},
      {"the tick word",
       [&] { return pc.ReadWord(memory::kBiosDataSegment, memory::kBdaTickCount); }},
      {"the status port", [&] { return pc.In(ports::kInputStatus1); }},
      {"a port with nothing behind it", [&] { return pc.In(0x2F8); }},
      {"the key test with no key", [&] { return pc.bios().PeekKeystroke().has_value() ? 1u : 0u; }},
      {"the console's key test", [&] { return pc.console().KeyPressed() ? 1u : 0u; }},
  };
  for (const auto& read : kReads) {
    SCOPED_TRACE(read.what);
    const Nanos before = machine.Now();
    const std::uint32_t first = read.read();
    // Three more reads with the same answer must leave the clock alone, even for places that do
    // change with time, such as the tick word and the status port.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read.read(), first);
    EXPECT_EQ(machine.Now(), before);
  }
}

}  // namespace
}  // namespace platform
