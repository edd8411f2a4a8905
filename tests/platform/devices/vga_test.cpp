// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/bios/video_modes.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "tests/platform/machine_fixture.h"

namespace platform {
namespace {

using testing::MachineTest;

// The adapter through its ports, and the frames it scans out.

// --- DAC ---------------------------------------------------------------------

TEST_F(MachineTest, DacWritesRedGreenBlueAndAdvancesAfterBlue) {
  // The index is set once for six bytes: they fill entries 10 and 11, and the reads step through
  // both entries in the same way.
  pc.Out(ports::kDacWriteIndex, 10);
  for (const int v : {1, 2, 3, 4, 5, 6}) pc.Out(ports::kDacData, static_cast<std::uint8_t>(v));
  pc.Out(ports::kDacReadIndex, 10);
  std::vector<int> read;
  for (int i = 0; i < 6; ++i) read.push_back(pc.In(ports::kDacData));
  EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MachineTest, DacKeepsTheLowSixBitsOfEachByte) {
  pc.Out(ports::kDacWriteIndex, 0);
  // 64 is 40h, whose low six bits are all clear, so it reads back as 0; FFh and 63 both come back
  // as 63.
  for (const int v : {64, 0xFF, 63}) pc.Out(ports::kDacData, static_cast<std::uint8_t>(v));
  pc.Out(ports::kDacReadIndex, 0);
  EXPECT_EQ(pc.In(ports::kDacData), 0);
  EXPECT_EQ(pc.In(ports::kDacData), 63);
  EXPECT_EQ(pc.In(ports::kDacData), 63);
}

TEST_F(MachineTest, DacIndexWrapsFromEntry255ToEntry0) {
  pc.Out(ports::kDacWriteIndex, 255);
  // The first three bytes fill entry 255 and the next three land in entry 0, so its red is 10.
  for (const int v : {7, 8, 9, 10, 11, 12}) pc.Out(ports::kDacData, static_cast<std::uint8_t>(v));
  EXPECT_EQ(machine.dac().Table()[255 * 3], 7);
  EXPECT_EQ(machine.dac().Table()[0], 10);
}

TEST_F(MachineTest, RepeatedDacReadsOfEqualComponentsAreNotPolls) {
  pc.Out(ports::kDacWriteIndex, 3);
  for (int i = 0; i < 3; ++i) pc.Out(ports::kDacData, 20);
  const Nanos before = machine.Now();
  pc.Out(ports::kDacReadIndex, 3);
  // Equal values read again and again from one port look like a program waiting for a change. Here
  // the index advances with each read, so the clock must stand still.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pc.In(ports::kDacData), 20);
  EXPECT_EQ(machine.Now(), before);
}

// Keeps the accesses as port and value pairs, without their times. Reads and writes go to separate
// lists, so the order between a read and a write is not recorded.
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
  // The write is logged as the raw 70 put on the bus, the read as the 6 that the DAC kept of it
  // (70 & 63).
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
  // The frame arrives by mutable reference and is copied into the log, so that frames can be
  // compared after later ones have come.
  void OnFrame(VideoFrame& frame) override { frames.push_back(frame); }
};

TEST_F(MachineTest, FramesShowMemoryAsTheBeamDrewItAndTheRowScanLatchedAtTheStart) {
  FrameLog log;
  machine.AttachFrameSink(&log);
  machine.AdvanceTo(machine.timing().ScanOutEnd(0));
  ASSERT_EQ(log.frames.size(), 1u);
  EXPECT_EQ(log.frames[0].time, machine.timing().ScanOutEnd(0));
  // One row more than the 25 of the mode: with a preset row scan above 0 the picture starts part
  // way into row 0, and its 400 lines then reach into a 26th row.
  EXPECT_EQ(log.frames[0].cells.size(), 80u * 26 * 2);
  // Written after frame 0 began: it waits for frame 1.
  pc.Out(ports::kCrtcIndex, ports::kCrtcPresetRowScan);
  // Frame 0 is already scanned out and frame 1 starts only after the vertical blanking, so the 5
  // is in place in time to be latched for frame 1.
  pc.Out(ports::kCrtcData, 5);
  machine.AdvanceTo(machine.timing().ScanOutEnd(0) + 1);
  // Half-way through frame 1's scan the top row changes: the beam has drawn
  // it already, so frame 1 shows it only in its lower half, which shows no row 0.
  machine.AdvanceTo((machine.timing().FrameStart(1) + machine.timing().ScanOutEnd(1)) / 2);
  // The CRTC index still selects the preset row scan, so the data port alone is written. Frame 1
  // latched its 5 at its start and must show neither the 6 nor the 7.
  pc.Out(ports::kCrtcData, 6);
  pc.Out(ports::kCrtcData, 7);
  pc.WriteByte(memory::kTextSegment, 0, 'Q');
  machine.AdvanceTo(machine.timing().ScanOutEnd(2));
  ASSERT_EQ(log.frames.size(), 3u);
  EXPECT_EQ(log.frames[0].presetRowScan, 0);
  EXPECT_EQ(log.frames[1].presetRowScan, 5);
  ASSERT_EQ(log.frames[1].bands.size(), 1u);
  EXPECT_EQ(log.frames[1].bands[0].firstRow, 0);
  // A band keeps what the lines above the change showed, here the old space, while the frame's own
  // cells hold the memory as it stood at the end of the scan.
  EXPECT_EQ(log.frames[1].bands[0].rows[0], ' ');
  EXPECT_EQ(log.frames[1].cells[0], 'Q');
  // The last of the writes during frame 1 is what frame 2 takes up.
  EXPECT_EQ(log.frames[2].presetRowScan, 7);
  EXPECT_TRUE(log.frames[2].bands.empty());
  EXPECT_EQ(log.frames[2].cells[0], 'Q');

  pc.bios().SetVideoMode(0x13);
  pc.WriteByte(memory::kGraphicsSegment, 0, 9);
  machine.AdvanceTo(
      machine.timing().ScanOutEnd(0));  // mode 13h's first frame began at the mode set
  ASSERT_EQ(log.frames.back().mode, VideoMode::kGraphics320x200);
  EXPECT_EQ(log.frames.back().pixels[0], 9);
  EXPECT_TRUE(log.frames.back().bands.empty());
  // Frame numbers run on over a mode set, although the timing counts its frames from 0 again:
  // frames 0 to 2 were text, so this one is 3.
  EXPECT_EQ(log.frames.back().number, 3u);
}

// A change while frame 1 is on its way, a third into scan line 150, splits
// that frame alone at the line the beam was on, if the change shows on the
// lines already drawn: they keep what they showed. Text rows are 16 lines
// high (line 150 is in row 9); mode 13h fetches its rows of two lines as the
// first begins (line 150 begins row 75).
struct MidFrameChange {
  const char* name;
  std::uint8_t mode;
  std::function<void(Pc&)> change;
  int splitLine;                                 // 0: frame 1 is not split
  std::function<void(Pc&)> before = [](Pc&) {};  // at the mode set
};

// One index write is enough for all 768 bytes, since the DAC advances by itself; after the last
// one it is back at entry 0. Values must stay below 64 to be kept whole.
void WriteWholeDac(Pc& pc, std::uint8_t value) {
  pc.Out(ports::kDacWriteIndex, 0);
  for (int i = 0; i < 256 * 3; ++i) pc.Out(ports::kDacData, value);
}

// Changes the character in column 0 of the row and leaves its attribute alone. A row is 80 cells
// of two bytes, so row 9 starts at offset 1,440.
void WriteCell(Pc& pc, int row, std::uint8_t character) {
  pc.WriteByte(memory::kTextSegment, static_cast<std::uint16_t>(row * 160), character);
}

void WriteCrtc(Pc& pc, std::uint8_t index, std::uint8_t value) {
  pc.Out(ports::kCrtcIndex, index);
  pc.Out(ports::kCrtcData, value);
}

class ScanOutTest : public MachineTest, public ::testing::WithParamInterface<MidFrameChange> {};

TEST_P(ScanOutTest, AChangeDuringTheScanOutSplitsOneFrameAtTheBeam) {
  const MidFrameChange& c = GetParam();
  FrameLog log;
  machine.AttachFrameSink(&log);
  pc.bios().SetVideoMode(c.mode);
  // Runs before the clock moves on from the mode set, so what it writes is in place before the
  // beam has drawn a line, and frame 0 must come out unsplit.
  c.before(pc);
  // Drops whatever the sink received up to the mode set, so that index 0 below is the first frame
  // of the new mode.
  log.frames.clear();
  const bool graphics = c.mode == 0x13;
  const std::int64_t dotsPerLine = graphics ? 800 : 900;
  const std::int64_t hz = graphics ? kDotClock640Hz : kDotClock720Hz;
  machine.AdvanceTo(machine.timing().FrameStart(1) + DotTime(150 * dotsPerLine + 300, hz));
  c.change(pc);
  machine.AdvanceTo(machine.timing().ScanOutEnd(2));
  ASSERT_EQ(log.frames.size(), 3u);
  EXPECT_TRUE(log.frames[0].bands.empty());
  EXPECT_TRUE(log.frames[2].bands.empty());
  if (c.splitLine == 0) {
    EXPECT_TRUE(log.frames[1].bands.empty());
  } else {
    ASSERT_EQ(log.frames[1].bands.size(), 1u);
    EXPECT_EQ(log.frames[1].bands[0].endLine, c.splitLine);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Vga, ScanOutTest,
    ::testing::Values(
        MidFrameChange{"a fade pass in text mode", 0x03, [](Pc& pc) { WriteWholeDac(pc, 33); },
                       151},
        MidFrameChange{"a fade pass in mode 13h", 0x13, [](Pc& pc) { WriteWholeDac(pc, 33); }, 152},
        MidFrameChange{"two passes at one moment", 0x03,
                       [](Pc& pc) {
                         // Both passes change colours that the drawn lines show, yet they must
                         // leave a single band: no line was drawn between them, so the 33 is never
                         // seen.
                         WriteWholeDac(pc, 33);
                         WriteWholeDac(pc, 34);
                       },
                       151},
        MidFrameChange{"a pass that changes no colour", 0x03, [](Pc& pc) { WriteWholeDac(pc, 33); },
                       0, [](Pc& pc) { WriteWholeDac(pc, 33); }},
        MidFrameChange{"a cell of a row drawn", 0x03, [](Pc& pc) { WriteCell(pc, 2, 'A'); }, 151},
        MidFrameChange{"a cell of the row being drawn", 0x03, [](Pc& pc) { WriteCell(pc, 9, 'A'); },
                       151},
        MidFrameChange{"a cell of a row still to come", 0x03,
                       [](Pc& pc) { WriteCell(pc, 10, 'A'); }, 0},
        MidFrameChange{"a pixel of a row drawn", 0x13,
                       [](Pc& pc) { pc.WriteByte(memory::kGraphicsSegment, 320 * 75 + 319, 4); },
                       152},
        MidFrameChange{"a pixel of a row still to come", 0x13,
                       [](Pc& pc) { pc.WriteByte(memory::kGraphicsSegment, 320 * 76, 4); }, 0},
        MidFrameChange{"a block over the rows drawn", 0x13,
                       [](Pc& pc) { pc.Memory(memory::kGraphicsSegment, 0, 64000)[0] = 4; }, 152},
        MidFrameChange{"the start address", 0x03, [](Pc& pc) { WriteCrtc(pc, 0x0D, 80); }, 151},
        MidFrameChange{"the cursor shown", 0x03,
                       [](Pc& pc) { WriteCrtc(pc, ports::kCrtcCursorStart, 0x0E); }, 151},
        MidFrameChange{"the cursor moved", 0x03,
                       [](Pc& pc) { WriteCrtc(pc, ports::kCrtcCursorLocationLow, 81); }, 151},
        MidFrameChange{"the cursor moved while hidden", 0x03,
                       [](Pc& pc) { WriteCrtc(pc, ports::kCrtcCursorLocationLow, 81); }, 0,
                       [](Pc& pc) { WriteCrtc(pc, ports::kCrtcCursorStart, 0x20); }},
        MidFrameChange{"the row scan, which waits for the next frame", 0x03,
                       [](Pc& pc) { WriteCrtc(pc, ports::kCrtcPresetRowScan, 3); }, 0}),
    [](const ::testing::TestParamInfo<MidFrameChange>& param) {
      // GoogleTest takes only letters, digits and underscores in a parameter's name, so the other
      // characters become underscores. The results must also differ from each other, or the suite
      // is refused.
      std::string name;
      for (const char* p = param.param.name; *p; ++p) name += std::isalnum(*p) ? *p : '_';
      return name;
    });

TEST_F(MachineTest, TheLinesAboveAChangeKeepWhatTheyShowed) {
  FrameLog log;
  machine.AttachFrameSink(&log);
  pc.bios().SetVideoMode(0x03);
  log.frames.clear();
  WriteCell(pc, 2, 'o');
  machine.AdvanceTo(machine.timing().FrameStart(1) + DotTime(150 * 900 + 300, kDotClock720Hz));
  WriteCell(pc, 2, 'n');
  pc.Out(ports::kDacWriteIndex, 7);
  // Only the red byte of entry 7 is written, and it counts at once, without waiting for green and
  // blue. Together with the cell above it makes one band, not two.
  pc.Out(ports::kDacData, 1);
  machine.AdvanceTo(machine.timing().ScanOutEnd(1));
  ASSERT_EQ(log.frames.size(), 2u);
  const VideoFrame& frame = log.frames[1];
  ASSERT_EQ(frame.bands.size(), 1u);
  const ScanBand& band = frame.bands[0];
  // Rows 0 to 9 drawn before the change, with the DAC of before.
  EXPECT_EQ(band.firstRow, 0);
  ASSERT_EQ(band.rows.size(), 10u * 160);
  EXPECT_EQ(band.rows[2 * 160], 'o');
  EXPECT_EQ(band.dac[7 * 3], DefaultDac(VideoMode::kText80x25)[7 * 3]);
  EXPECT_EQ(frame.cells[2 * 160], 'n');
  EXPECT_EQ(frame.dac[7 * 3], 1);
}

// --- Timing ------------------------------------------------------------------

// The beam's timing as the VGA runs the two modes: 449 lines a frame, 400 of
// them displayed, the sync pulse on lines 412 and 413; mode 13h 800 dots a
// line at 25.175 MHz (640 displayed), text 900 at 28.322 MHz (720 displayed).
// The times are nanoseconds after the mode set, worked out from those figures
// by hand: dot n is at n * 10^9 / clock, rounded down.
constexpr Nanos kModeSetAt = 3 * kNanosPerMillisecond + 17;

struct StatusCase {
  const char* name;
  std::uint8_t mode;
  Nanos afterModeSet;
  std::uint8_t status;  // bits 3 (vertical retrace) and 0 (display disabled)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class InputStatusTest : public MachineTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(InputStatusTest, FollowsTheBeam) {
  const StatusCase& c = GetParam();
  // The mode is set at an uneven moment, 3,000,017 ns, so the expected times hold only if the beam
  // starts afresh at the mode set and does not run from the clock's zero.
  machine.AdvanceTo(kModeSetAt);
  pc.bios().SetVideoMode(c.mode);
  machine.AdvanceTo(kModeSetAt + c.afterModeSet);
  // The mask leaves the vertical retrace (bit 3) and display disabled (bit 0); other bits of the
  // port are not part of this test.
  EXPECT_EQ(pc.In(ports::kInputStatus1) & 0x09, c.status);
}

// Many cases come in pairs, one nanosecond apart, on both sides of an edge. Times are rounded from
// the frame's total dots, not summed from rounded parts: text frame 4 starts its retrace at dot
// 2,208 * 900, which is 70,164,536 ns, while four rounded frames plus the rounded retrace start
// would give 70,164,535.
INSTANTIATE_TEST_SUITE_P(
    Edges, InputStatusTest,
    ::testing::Values(
        // Mode 13h: a line is 31,777.56 ns, its displayed dots 25,422.04 ns.
        StatusCase{"GraphicsFirstDot", 0x13, 0, 0x00},
        StatusCase{"GraphicsLastDisplayedDotOfLine0", 0x13, 25'421, 0x00},
        StatusCase{"GraphicsHorizontalBlankingOfLine0", 0x13, 25'422, 0x01},
        StatusCase{"GraphicsLastDotOfLine0", 0x13, 31'776, 0x01},
        StatusCase{"GraphicsLine1", 0x13, 31'777, 0x00},
        StatusCase{"GraphicsLastDisplayedDotOfLine399", 0x13, 12'704'666, 0x00},
        StatusCase{"GraphicsHorizontalBlankingOfLine399", 0x13, 12'704'667, 0x01},
        StatusCase{"GraphicsVerticalBlankingAtADisplayedDot", 0x13, 12'711'022 + 100, 0x01},
        StatusCase{"GraphicsJustBeforeTheRetrace", 0x13, 13'092'352, 0x01},
        StatusCase{"GraphicsRetraceStart", 0x13, 13'092'353, 0x09},
        StatusCase{"GraphicsLastOfTheRetrace", 0x13, 13'155'907, 0x09},
        StatusCase{"GraphicsRetraceEnd", 0x13, 13'155'908, 0x01},
        StatusCase{"GraphicsLastDotOfTheFrame", 0x13, 14'268'122, 0x01},
        StatusCase{"GraphicsFrame1", 0x13, 14'268'123, 0x00},
        StatusCase{"GraphicsFrame1RetraceStart", 0x13, 27'360'476, 0x09},
        StatusCase{"GraphicsFrame1RetraceEnd", 0x13, 27'424'031, 0x01},
        // Text: a line is 31,777.41 ns, its displayed dots 25,421.93 ns.
        StatusCase{"TextFirstDot", 0x03, 0, 0x00},
        StatusCase{"TextLastDisplayedDotOfLine0", 0x03, 25'420, 0x00},
        StatusCase{"TextHorizontalBlankingOfLine0", 0x03, 25'421, 0x01},
        StatusCase{"TextLine1", 0x03, 31'777, 0x00},
        StatusCase{"TextHorizontalBlankingOfLine399", 0x03, 12'704'611, 0x01},
        StatusCase{"TextVerticalBlanking", 0x03, 12'710'966, 0x01},
        StatusCase{"TextJustBeforeTheRetrace", 0x03, 13'092'294, 0x01},
        StatusCase{"TextRetraceStart", 0x03, 13'092'295, 0x09},
        StatusCase{"TextLastOfTheRetrace", 0x03, 13'155'849, 0x09},
        StatusCase{"TextRetraceEnd", 0x03, 13'155'850, 0x01},
        StatusCase{"TextFrame1", 0x03, 14'268'060, 0x00},
        StatusCase{"TextFrame4RetraceStart", 0x03, 70'164'536, 0x09},
        StatusCase{"TextFrame4RetraceEnd", 0x03, 70'228'091, 0x01}),
    [](const auto& test) { return std::string(test.param.name); });

// A loop that polls a bit of the status and states its wait lands on each
// change of that bit, exactly.
struct PollCase {
  // The source and the bit belong together: the retrace bit is awaited through the input status,
  // the display bit through display enable. The flips must be listed in order and without gaps,
  // since the test walks from each one to the next.
  const char* name;
  std::uint8_t mode;
  PolledSource source;
  std::uint8_t bit;
  Nanos from;                // after the mode set
  std::vector<Nanos> flips;  // after the mode set
};

void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }

class StatusPollTest : public MachineTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(StatusPollTest, LandsOnEveryFlipOfItsBit) {
  const PollCase& c = GetParam();
  machine.AdvanceTo(kModeSetAt);
  pc.bios().SetVideoMode(c.mode);
  machine.AdvanceTo(kModeSetAt + c.from);
  for (const Nanos flip : c.flips) {
    // Read at the very moment of the previous flip, so it must already be the new value; otherwise
    // the loop below would end on the same flip again.
    const bool before = (pc.In(ports::kInputStatus1) & c.bit) != 0;
    while (((pc.In(ports::kInputStatus1) & c.bit) != 0) == before) {
      // The clock is moved on to the next change of the source, and the loop then reads the port
      // again. Landing a nanosecond late would already fail the comparison below.
      pc.AwaitChange(c.source);
    }
    EXPECT_EQ(machine.Now() - kModeSetAt, flip);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flips, StatusPollTest,
    ::testing::Values(PollCase{"GraphicsRetrace",
                               0x13,
                               PolledSource::kInputStatus,
                               ports::kVerticalRetraceBit,
                               0,
                               {13'092'353, 13'155'908, 27'360'476, 27'424'031}},
                      PollCase{"TextRetrace",
                               0x03,
                               PolledSource::kInputStatus,
                               ports::kVerticalRetraceBit,
                               0,
                               {13'092'295, 13'155'850, 27'360'355}},
                      PollCase{"GraphicsLines",
                               0x13,
                               PolledSource::kDisplayEnable,
                               ports::kDisplayDisabledBit,
                               0,
                               {25'422, 31'777, 57'199}},
                      PollCase{"TextLines",
                               0x03,
                               PolledSource::kDisplayEnable,
                               ports::kDisplayDisabledBit,
                               0,
                               {25'421, 31'777, 57'199}},
                      // From the last displayed line through the vertical blanking, which
                      // is one long stretch of display disabled.
                      PollCase{"GraphicsVerticalBlanking",
                               0x13,
                               PolledSource::kDisplayEnable,
                               ports::kDisplayDisabledBit,
                               12'680'000,
                               {12'704'667, 14'268'123, 14'293'545}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(MachineTest, RefreshIsSeventyHertzInBothModes) {
  for (const std::uint8_t mode : {std::uint8_t{0x03}, std::uint8_t{0x13}}) {
    pc.bios().SetVideoMode(mode);
    // The mode set starts frame 0 at the present moment, so the clock's time is taken off to leave
    // the length of a hundred frames.
    const Nanos hundredFrames = machine.timing().FrameStart(100) - machine.Now();
    // The clocks and line lengths differ, but the rates nearly agree: 25,175,000 / (800 * 449) is
    // 70.0863 Hz and 28,322,000 / (900 * 449) is 70.0866 Hz, both within the tolerance.
    EXPECT_NEAR(100.0 * kNanosPerSecond / static_cast<double>(hundredFrames), 70.086, 0.001);
  }
}

}  // namespace
}  // namespace platform
