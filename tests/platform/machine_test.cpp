/*
 * Drives an emulated PC through its ports, memory and BIOS services and checks the state, the sink
 * output and the machine time that result. The fixture gives each of its tests a fresh machine on
 * a virtual clock, while the wall time tests build their own over hand-written clocks. Time moves
 * through AdvanceTo, through BIOS calls that wait, and through polls: reading an unchanged retrace
 * bit or tick word again jumps to its next change. Sinks and observers record what they are handed
 * and have to be attached before the time they should see. A video mode set restarts the frame
 * timing, so frame indexes passed to the timing start again from 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine_fixture.h"

namespace platform {
namespace {

using testing::MachineTest;

// --- DAC ---------------------------------------------------------------------

TEST_F(MachineTest, DacWritesRedGreenBlueAndAdvancesAfterBlue) {
  machine.Out(ports::kDacWriteIndex, 10);
  // Three bytes make one entry, so the six values fill entries 10 and 11 without a second index
  // write.
  for (std::uint8_t v : {1, 2, 3, 4, 5, 6}) machine.Out(ports::kDacData, v);
  // Reading has its own index port. It steps on after each blue in the same way, so one index
  // write covers both entries.
  machine.Out(ports::kDacReadIndex, 10);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(machine.In(ports::kDacData));
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MachineTest, DacKeepsTheLowSixBitsOfEachByte) {
  machine.Out(ports::kDacWriteIndex, 0);
  // The upper two bits are dropped, not clamped: 64 becomes 0 where a clamp would give 63, and
  // 0xFF becomes 63.
  for (std::uint8_t v : {64, 0xFF, 63}) machine.Out(ports::kDacData, v);
  machine.Out(ports::kDacReadIndex, 0);
  EXPECT_EQ(machine.In(ports::kDacData), 0);
  EXPECT_EQ(machine.In(ports::kDacData), 63);
  EXPECT_EQ(machine.In(ports::kDacData), 63);
}

TEST_F(MachineTest, DacIndexWrapsFromEntry255ToEntry0) {
  machine.Out(ports::kDacWriteIndex, 255);
  // The first three bytes go to entry 255 and the index then wraps, so 10 becomes the red of entry
  // 0.
  for (std::uint8_t v : {7, 8, 9, 10, 11, 12}) machine.Out(ports::kDacData, v);
  EXPECT_EQ(machine.dac().Table()[255 * 3], 7);
  EXPECT_EQ(machine.dac().Table()[0], 10);
}

TEST_F(MachineTest, RepeatedDacReadsOfEqualComponentsAreNotPolls) {
  machine.Out(ports::kDacWriteIndex, 3);
  // Gives red, green and blue of entry 3 the same value, so the three reads below look alike
  // although each fetches another component. Taking them for a poll would move the clock.
  for (int i = 0; i < 3; ++i) machine.Out(ports::kDacData, 20);
  const Nanos before = machine.Now();
  machine.Out(ports::kDacReadIndex, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(machine.In(ports::kDacData), 20);
  EXPECT_EQ(machine.Now(), before);
}

// --- Modes -------------------------------------------------------------------

TEST_F(MachineTest, ModeSetsClearTheScreenAndLoadTheDefaultColours) {
  machine.TextMemory()[0] = 'X';
  machine.bios().SetVideoMode(0x13);
  EXPECT_EQ(machine.Mode(), VideoMode::kGraphics320x200);
  EXPECT_EQ(machine.ReadByte(memory::kBiosDataSegment, memory::kBdaVideoMode), 0x13);
  machine.GraphicsMemory()[5 * 320 + 7] = 42;
  // Refers to the live table, so the checks after the second mode set see the reloaded colours
  // through the same name.
  const auto& dac = machine.dac().Table();
  // Entry 15 is white, 16 to 31 a grey ramp, 32 pure blue.
  EXPECT_EQ(dac[15 * 3], 63);
  EXPECT_EQ(dac[31 * 3], 63);
  // Entry 20 is entry 14h: a grey of 14 here, and brown once text mode has loaded its own colours.
  EXPECT_EQ(dac[20 * 3], 14);
  EXPECT_EQ((std::vector<int>{dac[32 * 3], dac[32 * 3 + 1], dac[32 * 3 + 2]}),
            (std::vector<int>{0, 0, 63}));

  machine.bios().SetVideoMode(0x03);
  EXPECT_EQ(machine.Mode(), VideoMode::kText80x25);
  EXPECT_EQ(machine.TextMemory()[0], ' ');
  EXPECT_EQ(machine.TextMemory()[1], 0x07);
  // The brown of the text colours is DAC entry 14h.
  EXPECT_EQ((std::vector<int>{dac[0x14 * 3], dac[0x14 * 3 + 1], dac[0x14 * 3 + 2]}),
            (std::vector<int>{42, 21, 0}));
}

TEST_F(MachineTest, SwitchOnLeavesTheBiosDataOfTextModeThree) {
  EXPECT_EQ(machine.bios().GetVideoMode(), 0x03);
  EXPECT_EQ(machine.ReadWord(memory::kBiosDataSegment, memory::kBdaScreenColumns), 80);
  EXPECT_EQ(machine.Mode(), VideoMode::kText80x25);
}

// Keeps writes and reads in two lists, so the order is known within each kind but not between
// them.
struct PortLog : PortObserver {
  std::vector<std::pair<int, int>> writes;
  std::vector<std::pair<int, int>> reads;
  void OnPortWrite(std::uint16_t port, std::uint8_t value, Nanos) override { writes.emplace_back(port, value); }
  void OnPortRead(std::uint16_t port, std::uint8_t value, Nanos) override { reads.emplace_back(port, value); }
};

TEST_F(MachineTest, APortObserverSeesEveryAccessInOrder) {
  PortLog log;
  machine.AttachPortObserver(&log);
  machine.Out(ports::kDacWriteIndex, 4);
  // The observer gets the byte as it was written, 70, while the read returns what the DAC kept: 70
  // without its upper two bits is 6.
  machine.Out(ports::kDacData, 70);
  machine.Out(ports::kDacReadIndex, 4);
  machine.In(ports::kDacData);
  EXPECT_EQ(log.writes, (std::vector<std::pair<int, int>>{{0x3C8, 4}, {0x3C9, 70}, {0x3C7, 4}}));
  EXPECT_EQ(log.reads, (std::vector<std::pair<int, int>>{{0x3C9, 6}}));
}

TEST_F(MachineTest, CursorShapeAndPositionReachTheCrtController) {
  machine.bios().SetCursorShape(0x20, 0x00);
  // Bit 5 of the cursor start register switches the cursor off, so 0x20 has to arrive there
  // unchanged.
  EXPECT_EQ(machine.CrtcRegister(ports::kCrtcCursorStart), 0x20);
  machine.bios().SetCursorPosition({3, 10});
  // The location is a cell number, not a byte offset. 3 * 80 + 10 is 250, which still fits in the
  // low register alone.
  EXPECT_EQ(machine.CrtcRegister(ports::kCrtcCursorLocationLow), 3 * 80 + 10);
  const CursorPosition back = machine.bios().GetCursorPosition();
  EXPECT_EQ(back.row, 3);
  EXPECT_EQ(back.column, 10);
}

TEST_F(MachineTest, ScrollUpMovesRowsAndBlanksWithTheAttribute) {
  // A view of the live text memory: the marks are written through it and the scrolled rows are
  // read back through it.
  auto text = machine.TextMemory();
  text[(1 * 80 + 0) * 2] = 'B';
  text[(24 * 80 + 0) * 2] = 'Z';
  // The arguments are the number of rows, the attribute for the blank rows, then top, left, bottom
  // and right, counted from 0. "B" moves from row 1 to row 0, "Z" from row 24 to row 23, and row
  // 24 becomes blank.
  machine.bios().ScrollUp(1, 0x1E, 0, 0, 24, 79);
  EXPECT_EQ(text[0], 'B');
  EXPECT_EQ(text[(23 * 80) * 2], 'Z');
  EXPECT_EQ(text[(24 * 80) * 2], ' ');
  EXPECT_EQ(text[(24 * 80) * 2 + 1], 0x1E);
  // A count of 0 does not mean "no scroll": it blanks the whole window.
  machine.bios().ScrollUp(0, 0x07, 0, 0, 24, 79);
  EXPECT_EQ(text[0], ' ');
}

TEST_F(MachineTest, PresetRowScanIsWrittenThroughTheCrtcPorts) {
  // The index port selects the register that the next data write goes to, so this order matters.
  machine.Out(ports::kCrtcIndex, ports::kCrtcPresetRowScan);
  machine.Out(ports::kCrtcData, 9);
  EXPECT_EQ(machine.CrtcRegister(ports::kCrtcPresetRowScan), 9);
}

// --- Frames --------------------------------------------------------------------

struct FrameLog : FrameSink {
  std::vector<VideoFrame> frames;
  void OnFrame(const VideoFrame& frame) override { frames.push_back(frame); }
};

TEST_F(MachineTest, FramesShowMemoryAtTheEndOfTheScanAndTheRowScanLatchedAtTheStart) {
  FrameLog log;
  machine.AttachFrameSink(&log);
  machine.AdvanceTo(machine.timing().ScanOutEnd(0));
  ASSERT_EQ(log.frames.size(), 1u);
  EXPECT_EQ(log.frames[0].time, machine.timing().ScanOutEnd(0));
  // One row more than the 25 on the screen, at two bytes a cell: a preset row scan above 0 shifts
  // the picture up and uncovers part of the next row.
  EXPECT_EQ(log.frames[0].cells.size(), 80u * 26 * 2);
  // Written after frame 0 began: it waits for frame 1.
  machine.Out(ports::kCrtcIndex, ports::kCrtcPresetRowScan);
  machine.Out(ports::kCrtcData, 5);
  machine.AdvanceTo(machine.timing().ScanOutEnd(0) + 1);
  // Half-way through frame 1's scan the text changes: frame 1 shows it.
  machine.AdvanceTo((machine.timing().FrameStart(1) + machine.timing().ScanOutEnd(1)) / 2);
  // The index port still selects the preset row scan, so data writes are enough. Frame 1 latched 5
  // when it began, and neither 6 nor 7 can change it any more.
  machine.Out(ports::kCrtcData, 6);
  machine.Out(ports::kCrtcData, 7);
  // Unlike the row scan, the cells are taken at the end of the scan, so a change half-way still
  // shows in frame 1.
  machine.TextMemory()[0] = 'Q';
  machine.AdvanceTo(machine.timing().ScanOutEnd(2));
  ASSERT_EQ(log.frames.size(), 3u);
  EXPECT_EQ(log.frames[0].presetRowScan, 0);
  EXPECT_EQ(log.frames[1].presetRowScan, 5);
  EXPECT_EQ(log.frames[1].cells[0], 'Q');
  // The last of the writes during frame 1 is what frame 2 takes up.
  EXPECT_EQ(log.frames[2].presetRowScan, 7);

  machine.bios().SetVideoMode(0x13);
  machine.GraphicsMemory()[0] = 9;
  machine.AdvanceTo(machine.timing().ScanOutEnd(0));  // mode 13h's first frame began at the mode set
  ASSERT_EQ(log.frames.back().mode, VideoMode::kGraphics320x200);
  EXPECT_EQ(log.frames.back().pixels[0], 9);
  // The frame number runs on over the mode set, after 0, 1 and 2 in text mode, while the index
  // passed to the timing starts again at 0.
  EXPECT_EQ(log.frames.back().number, 3u);
}

TEST(DisplayTiming, RefreshIsSeventyHertzInBothModes) {
  DisplayTiming timing;
  for (VideoMode mode : {VideoMode::kText80x25, VideoMode::kGraphics320x200}) {
    timing.Restart(0, mode);
    // Measuring a hundred frames keeps the rounding to whole nanoseconds far below the tolerance.
    // In the graphics mode 25,175,000 / (800 * 449) is about 70.0863 Hz.
    const Nanos hundredFrames = timing.FrameStart(100);
    EXPECT_NEAR(100.0 * kNanosPerSecond / static_cast<double>(hundredFrames), 70.086, 0.001);
  }
}

struct AudioLog : AudioSink {
  std::vector<Nanos> untils;
  std::size_t samples = 0;
  void OnAudio(std::span<const std::int16_t> s, Nanos until) override {
    untils.push_back(until);
    samples += s.size();
  }
};

// A chip that makes one sample a millisecond.
struct MillisecondChip : OplChip {
  Nanos rendered = 0;
  void WritePort(std::uint16_t, std::uint8_t, Nanos) override {}
  std::uint8_t ReadPort(std::uint16_t, Nanos) override { return 0; }
  void RenderUntil(Nanos until, std::vector<std::int16_t>& out) override {
    // Makes only samples whose whole millisecond has passed and keeps the rest for the next call.
    // Up to 100 ms and 5 ns that is 100 samples, with the 5 ns left over.
    while (rendered + kNanosPerMillisecond <= until) {
      out.push_back(1);
      rendered += kNanosPerMillisecond;
    }
  }
};

TEST_F(MachineTest, AudioIsHandedOverEveryPeriodWhicheverIsAttachedFirst) {
  AudioLog log;
  MillisecondChip chip;
  // The sink comes before the chip here; the frame test below attaches them the other way round.
  machine.AttachAudioSink(&log, 20 * kNanosPerMillisecond);
  machine.AttachChip(&chip);
  machine.AdvanceTo(100 * kNanosPerMillisecond + 5);
  std::vector<Nanos> expected;
  for (Nanos ms = 20; ms <= 100; ms += 20) expected.push_back(ms * kNanosPerMillisecond);
  EXPECT_EQ(log.untils, expected);
  EXPECT_EQ(log.samples, 100u);
  // The flush does not wait for the period to fill: it hands over up to the present, 5 ns past the
  // last regular time.
  machine.FlushAudio();
  EXPECT_EQ(log.untils.back(), machine.Now());
}

TEST_F(MachineTest, AudioWithFramesIsHandedOverBeforeEachFrameAndAtAModeSet) {
  AudioLog log;
  MillisecondChip chip;
  FrameLog frames;
  machine.AttachFrameSink(&frames);
  machine.AttachChip(&chip);
  // The constant replaces a period: sound is then handed over at the time of each frame instead of
  // at fixed intervals.
  machine.AttachAudioSink(&log, Machine::kAudioWithFrames);
  machine.AdvanceTo(machine.timing().ScanOutEnd(1));
  const Nanos modeSet = machine.Now() + kNanosPerMillisecond;
  machine.AdvanceTo(modeSet);
  machine.bios().SetVideoMode(0x13);
  machine.AdvanceTo(machine.timing().ScanOutEnd(0));
  ASSERT_EQ(frames.frames.size(), 3u);
  // The extra entry between the second and third frames is the mode set, which hands over the
  // sound made so far before the new timing begins.
  EXPECT_EQ(log.untils, (std::vector<Nanos>{frames.frames[0].time, frames.frames[1].time, modeSet,
                                            frames.frames[2].time}));
}

// --- Polls ---------------------------------------------------------------------

TEST_F(MachineTest, RetracePollsLandExactlyOnTheEdges) {
  machine.bios().SetVideoMode(0x13);
  const Nanos origin = machine.Now();
  // ScanLineTime gives the time from the start of a frame, and the mode set has just made the
  // origin the start of frame 0.
  const Nanos syncStart = origin + ScanLineTime(kVsyncStartLine, kGraphicsDotClock);
  const Nanos syncEnd = origin + ScanLineTime(kVsyncEndLine, kGraphicsDotClock);
  // Wait for the start of a retrace: a plain polling loop.
  while ((machine.In(ports::kInputStatus1) & ports::kVerticalRetraceBit) == 0) {
  }
  // The loop has no wait of its own. Its second read finds the bit unchanged, counts as a poll and
  // moves the clock to the edge, with no overshoot.
  EXPECT_EQ(machine.Now(), syncStart);
  while ((machine.In(ports::kInputStatus1) & ports::kVerticalRetraceBit) != 0) {
  }
  EXPECT_EQ(machine.Now(), syncEnd);
  while ((machine.In(ports::kInputStatus1) & ports::kVerticalRetraceBit) == 0) {
  }
  // The next retrace begins one whole frame after the first, not one frame after the end of the
  // pulse.
  EXPECT_EQ(machine.Now(), syncStart + ScanLineTime(kLinesPerFrame, kGraphicsDotClock));
}

TEST_F(MachineTest, TickPollLandsOnTheNextTickAndCountsIt) {
  const std::uint16_t first = machine.ReadWord(memory::kBiosDataSegment, memory::kBdaTickCount);
  int reads = 0;
  while (machine.ReadWord(memory::kBiosDataSegment, memory::kBdaTickCount) == first) ++reads;
  EXPECT_EQ(machine.Now(), PitTickTime(1));
  // The first read was made before the loop, so the read in the loop condition is already the
  // repeated one. It returns the new count at once and the body never runs.
  EXPECT_EQ(reads, 0);  // the repeated read itself jumps to the change
  EXPECT_EQ(machine.BiosData()[memory::kBdaTickCount], static_cast<std::uint8_t>(first + 1));
  // Reading the same value again is itself a poll: it waits for the next tick.
  EXPECT_EQ(machine.ReadWord(memory::kBiosDataSegment, memory::kBdaTickCount),
            static_cast<std::uint16_t>(first + 2));
  EXPECT_EQ(machine.Now(), PitTickTime(2));
}

TEST(PitTiming, TicksRunAtTheTimerRateWithoutDrift) {
  // 1,193,182 / 65,536 Hz: an hour holds 65,543 whole ticks.
  EXPECT_LT(PitTickTime(65543), 3600 * kNanosPerSecond);
  EXPECT_GT(PitTickTime(65544), 3600 * kNanosPerSecond);
  // With this many ticks the rate cancels out and the time is exactly 65536 seconds. Adding up a
  // rounded tick length would miss it.
  EXPECT_EQ(PitTickTime(1193182), 65536 * kNanosPerSecond);
}

TEST_F(MachineTest, UserTickHookRunsAfterTheBiosCountOnEveryTick) {
  std::vector<std::uint16_t> seen;
  // The hook reads the count itself, so seeing 1 at the first tick proves that the BIOS had
  // already raised it.
  machine.ExchangeUserTickHook([&] {
    seen.push_back(static_cast<std::uint16_t>(machine.BiosData()[memory::kBdaTickCount]));
  });
  machine.AdvanceTo(PitTickTime(3));
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{1, 2, 3}));
  // Passing an empty hook removes the old one and returns it. The old one refers to the local
  // vector, which does not live as long as the fixture's machine.
  auto previous = machine.ExchangeUserTickHook({});
  EXPECT_TRUE(static_cast<bool>(previous));
}

TEST_F(MachineTest, BiosWaitTakesExactlyTheMicrosecondsAsked) {
  // 65,535,000 microseconds, about 65.5 seconds, go in as one request. On the virtual clock the
  // wait takes no real time.
  EXPECT_TRUE(machine.bios().Wait(65535u * 1000u));
  EXPECT_EQ(machine.Now(), 65535LL * kNanosPerMillisecond);
}

// Wall time that the test moves by hand.
class HandWallClock final : public Clock {
 public:
  // Slipped time is taken off the wall time, so giving time up makes this clock read earlier
  // without moving the wall time itself.
  Nanos Now() const override { return now - slipped; }
  void WaitUntil(Nanos t) override {
    // The target is in slipped time, so the slip is added back and Now then returns exactly t. A
    // target already passed leaves the clock alone.
    if (t > Now()) now = t + slipped;
  }
  bool IsVirtual() const override { return false; }
  void Slip(Nanos amount) override { slipped += amount; }
  Nanos now = 0;
  Nanos slipped = 0;
};

// Wall time that moves only by the machine's sleeps, which it counts.
class SleepCountingClock final : public Clock {
 public:
  Nanos Now() const override { return now; }
  void WaitUntil(Nanos t) override {
    // Logs the wait even when its time has already passed, so a needless call would show up in the
    // list as well.
    wakes.push_back(t);
    // Taking the later of the two keeps the clock from running backwards.
    now = std::max(now, t);
  }
  bool IsVirtual() const override { return false; }
  void Slip(Nanos) override {}
  Nanos now = 0;
  std::vector<Nanos> wakes;
};

struct WallFrameLog : FrameSink {
  // Inside the parentheses the name means the parameter, outside it the member. Only a reference
  // is kept, so the clock has to outlive the log.
  explicit WallFrameLog(const Clock& clock) : clock(clock) {}
  // Pairs the time the frame stands for with the time it was really delivered; the two differ when
  // a frame shares a later wake-up.
  void OnFrame(const VideoFrame& frame) override { shown.emplace_back(frame.time, clock.Now()); }
  const Clock& clock;
  std::vector<std::pair<Nanos, Nanos>> shown;  // machine time, wall time
};

TEST(RealClockMachine, AFrameDueJustBeforeTheRetraceSharesTheProgramsWakeUp) {
  SleepCountingClock clock;
  Machine machine(clock, {});
  WallFrameLog log(clock);
  machine.AttachFrameSink(&log);
  const Nanos retrace = machine.timing().NextRetraceEdge(0);
  // The program polls for the retrace: one sleep, not one for the frame first.
  machine.In(ports::kInputStatus1);
  // The second read finds the retrace bit unchanged, and that makes it the poll that sleeps until
  // the edge.
  machine.In(ports::kInputStatus1);
  EXPECT_EQ(clock.wakes, std::vector<Nanos>{retrace});
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0].first, machine.timing().ScanOutEnd(0));
  // The frame was due a little before the retrace and was held back until then, yet it still
  // carries its own machine time.
  EXPECT_EQ(log.shown[0].second, retrace);

  // An event without slack keeps its own wake-up, and so does a frame that
  // nothing else comes near.
  clock.wakes.clear();
  // One millisecond before the frame is due: a frame may be delivered late but not early, so the
  // two cannot share this wake-up.
  const Nanos keyAt = machine.timing().ScanOutEnd(1) - kNanosPerMillisecond;
  machine.Schedule(keyAt, [](Nanos) {});
  machine.AdvanceTo(machine.timing().ScanOutEnd(1) + 3 * kNanosPerMillisecond);
  // The frame waits up to 2 ms for something to share a wake-up with. Nothing comes, so it gets
  // its own at the end of that time, and the third wake-up is the target of AdvanceTo.
  EXPECT_EQ(clock.wakes, (std::vector<Nanos>{keyAt, machine.timing().ScanOutEnd(1) +
                                                        2 * kNanosPerMillisecond,
                                             machine.timing().ScanOutEnd(1) +
                                                 3 * kNanosPerMillisecond}));
  ASSERT_EQ(log.shown.size(), 2u);
  EXPECT_EQ(log.shown[1].first, machine.timing().ScanOutEnd(1));
}

TEST(RealClockMachine, EventsDueWhileComputingHappenAtTheNextOperation) {
  HandWallClock clock;
  Machine machine(clock, {});
  clock.now = PitTickTime(3) + 1;
  // Looking at the BIOS data does not run events that are due, so the count is still 0 although
  // the wall clock is past three ticks.
  EXPECT_EQ(machine.BiosData()[memory::kBdaTickCount], 0);
  // Port access first brings the machine up to the wall clock, which runs the three ticks.
  machine.In(ports::kInputStatus1);
  EXPECT_EQ(machine.BiosData()[memory::kBdaTickCount], 3);
}

TEST(RealClockMachine, AfterAHoldUpTheLostTimeIsGivenUpNotRacedThrough) {
  HandWallClock clock;
  Machine machine(clock, {});
  clock.now = 10 * kNanosPerSecond;  // the process was stopped for ten seconds
  machine.In(ports::kInputStatus1);
  // Only the last quarter second is caught up: four ticks, not 182.
  EXPECT_EQ(machine.BiosData()[memory::kBdaTickCount], 4);
  // 9.75 of the ten seconds were slipped, so the clock now reads 250 ms.
  EXPECT_EQ(clock.Now(), 250 * kNanosPerMillisecond);
}

TEST(MachineBound, ARunPastItsBoundEndsWithADiagnostic) {
  VirtualClock clock;
  MachineConfig config;
  config.timeLimit = kNanosPerSecond;
  Machine machine(clock, config);
  // No key is scheduled, so the read would wait for ever. The limit stops it at exactly one second
  // of machine time.
  EXPECT_THROW(machine.bios().ReadKeystroke(), MachineStop);
  EXPECT_EQ(machine.Now(), kNanosPerSecond);
}

// --- Keyboard ------------------------------------------------------------------

TEST_F(MachineTest, KeyboardRingHoldsFifteenKeysAndDropsTheSixteenth) {
  // The ring has sixteen slots, but equal head and tail mean empty, so one slot has to stay free.
  // "p", the sixteenth key, is dropped.
  for (int i = 0; i < 16; ++i) machine.EnterKeystroke(0x10, static_cast<std::uint8_t>('a' + i));
  const std::uint16_t tail = machine.ReadWord(memory::kBiosDataSegment, memory::kBdaKeyboardTail);
  EXPECT_EQ(tail, memory::kBdaKeyboardRingStart + 15 * 2);
  std::string typed;
  while (machine.bios().PeekKeystroke()) typed += static_cast<char>(machine.bios().ReadKeystroke().character);
  EXPECT_EQ(typed, "abcdefghijklmno");
  // The ring wraps: head and tail go round past the end.
  machine.EnterKeystroke(0x1E, 'z');
  EXPECT_EQ(machine.bios().ReadKeystroke().character, 'z');
  // "z" went into the last slot, so reading it moves the head past the end and back to the start
  // of the ring.
  EXPECT_EQ(machine.ReadWord(memory::kBiosDataSegment, memory::kBdaKeyboardHead),
            memory::kBdaKeyboardRingStart);
}

TEST_F(MachineTest, EmptyingTheRingByCopyingTailToHeadDropsEveryKey) {
  machine.EnterKeystroke(0x1E, 'a');
  machine.EnterKeystroke(0x30, 'b');
  // Equal pointers mean an empty ring, and a program may bring that about by writing to memory.
  // The BIOS therefore has to work from the pointers in the data area.
  machine.WriteWord(memory::kBiosDataSegment, memory::kBdaKeyboardHead,
                    machine.ReadWord(memory::kBiosDataSegment, memory::kBdaKeyboardTail));
  EXPECT_FALSE(machine.bios().PeekKeystroke().has_value());
}

TEST_F(MachineTest, ReadingAKeyWaitsForAScheduledOne) {
  machine.ScheduleKeystroke(2 * kNanosPerSecond, 0x39, ' ');
  // The ring is still empty here, so the call waits, and the clock goes straight to the moment the
  // key arrives.
  const Keystroke key = machine.bios().ReadKeystroke();
  EXPECT_EQ(key.character, ' ');
  EXPECT_EQ(key.scanCode, 0x39);
  EXPECT_EQ(machine.Now(), 2 * kNanosPerSecond);
}

}  // namespace
}  // namespace platform
