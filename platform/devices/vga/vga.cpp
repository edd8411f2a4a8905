// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/vga/vga.h"

#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"

namespace platform {
namespace {

// The events that hand a frame to the host may run this much late on the real
// clock, sharing a wake-up with the next event; they still run at their own
// machine times, so nothing the machine computes changes.
constexpr Nanos kFrameSlackNs = 2 * kNanosPerMillisecond;

}  // namespace

Vga::Vga(Timeline& timeline)
    : timeline_(timeline),
      graphicsMemory_(memory::kGraphicsWindowSize, 0),
      textMemory_(memory::kTextWindowSize, 0) {
  // Until the BIOS sets a mode the beam runs on the registers as they come
  // up, all zero; nothing is scanned out.
  timing_.Restart(0, GeometryFromRegisters());
}

std::array<MemoryWindow, 2> Vga::MemoryWindows() {
  return {MemoryWindow{memory::kGraphicsSegment * 16u, graphicsMemory_},
          MemoryWindow{memory::kTextSegment * 16u, textMemory_}};
}

VideoMode Vga::Mode() const {
  return (graphics_[ports::kGraphicsMiscellaneous] & 0x01) != 0 ? VideoMode::kGraphics320x200
                                                                : VideoMode::kText80x25;
}

std::uint8_t Vga::In(std::uint16_t port) {
  switch (port) {
    case ports::kInputStatus1:
      return timing_.InputStatus(timeline_.Now());
    case ports::kDacData:
      return dac_.ReadData();
    case ports::kDacWriteIndex:
      return dac_.WriteIndex();
    case ports::kCrtcIndex:
      return crtcIndex_;
    case ports::kCrtcData:
      return crtc_[crtcIndex_ & 0x1F];
    case ports::kMiscOutputRead:
      return miscOutput_;
    case ports::kSequencerIndex:
      return sequencerIndex_;
    case ports::kSequencerData:
      return sequencer_[sequencerIndex_ & 0x07];
    case ports::kGraphicsIndex:
      return graphicsIndex_;
    case ports::kGraphicsData:
      return graphics_[graphicsIndex_ & 0x0F];
    default:
      return 0xFF;
  }
}

void Vga::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case ports::kDacWriteIndex:
      dac_.SetWriteIndex(value);
      break;
    case ports::kDacReadIndex:
      dac_.SetReadIndex(value);
      break;
    case ports::kDacData:
      dac_.WriteData(value);
      break;
    case ports::kCrtcIndex:
      crtcIndex_ = value;
      break;
    case ports::kCrtcData:
      WriteCrtc(crtcIndex_, value);
      break;
    case ports::kMiscOutputWrite:
      miscOutput_ = value;
      break;
    case ports::kSequencerIndex:
      sequencerIndex_ = value;
      break;
    case ports::kSequencerData:
      WriteSequencer(sequencerIndex_ & 0x07, value);
      break;
    case ports::kGraphicsIndex:
      graphicsIndex_ = value;
      break;
    case ports::kGraphicsData:
      graphics_[graphicsIndex_ & 0x0F] = value;
      break;
    default:
      break;
  }
}

void Vga::WriteSequencer(std::uint8_t index, std::uint8_t value) {
  const bool wasRunning = (sequencer_[ports::kSequencerReset] & 0x03) == 0x03;
  sequencer_[index] = value;
  if (index != ports::kSequencerReset) return;
  const bool running = (value & 0x03) == 0x03;
  if (wasRunning && !running) {
    ++displayGeneration_;  // held in reset: no frame is scanned out
  } else if (!wasRunning && running) {
    RestartScanOut();
  }
}

// The CRT controller's counters, decoded as the hardware counts: characters
// of 8 or 9 dots, and line numbers of 10 bits whose top two bits sit in the
// overflow register.
CrtGeometry Vga::GeometryFromRegisters() const {
  const std::uint8_t overflow = crtc_[ports::kCrtcOverflow];
  auto line = [&](std::uint8_t reg, int bit8, int bit9) {
    return std::int64_t{crtc_[reg]} | ((overflow >> bit8) & 1) << 8 | ((overflow >> bit9) & 1) << 9;
  };
  const std::int64_t dotsPerCharacter =
      (sequencer_[ports::kSequencerClockingMode] & 0x01) != 0 ? 8 : 9;
  CrtGeometry geometry;
  geometry.dotClockHz =
      (miscOutput_ & ports::kMiscClockSelectMask) == 0x04 ? kDotClock720Hz : kDotClock640Hz;
  geometry.dotsPerLine = (crtc_[ports::kCrtcHorizontalTotal] + 5) * dotsPerCharacter;
  geometry.displayedDots = (crtc_[ports::kCrtcHorizontalDisplayEnd] + 1) * dotsPerCharacter;
  geometry.linesPerFrame = line(ports::kCrtcVerticalTotal, 0, 5) + 2;
  geometry.displayedLines = line(ports::kCrtcVerticalDisplayEnd, 1, 6) + 1;
  geometry.retraceStartLine = line(ports::kCrtcVerticalRetraceStart, 2, 7);
  // The pulse ends on the first line after its start whose low four bits
  // match the register's.
  const std::int64_t endBits = crtc_[ports::kCrtcVerticalRetraceEnd] & 0x0F;
  geometry.retraceEndLine =
      geometry.retraceStartLine + ((endBits - geometry.retraceStartLine - 1) & 0x0F) + 1;
  return geometry;
}

// The sequencer left its reset: the beam starts at line 0 of a new frame,
// with the timing the registers now hold.
void Vga::RestartScanOut() {
  const Nanos now = timeline_.Now();
  if (listener_) listener_->OnModeSet(now);
  timing_.Restart(now, GeometryFromRegisters());
  ScheduleFrame(++displayGeneration_, 0);
}

void Vga::ScheduleFrame(std::uint64_t generation, std::int64_t n) {
  rowScanLatchAt_ = timing_.FrameStart(n);
  rowScanLatched_ = false;
  timeline_.Schedule(
      timing_.ScanOutEnd(n),
      [this, generation, n](Nanos at) {
        if (generation != displayGeneration_) return;
        ++framesShown_;
        if (listener_) listener_->OnScanOutEnd(at);
        ScheduleFrame(generation, n + 1);
      },
      kFrameSlackNs);
}

void Vga::WriteCrtc(std::uint8_t index, std::uint8_t value) {
  if ((index & 0x1F) == ports::kCrtcPresetRowScan) LatchRowScanBeforeWrite();
  crtc_[index & 0x1F] = value;
}

// The CRT controller takes up the row scan at the start of a frame. Rather
// than an event at every frame start, the value it took is kept when the
// register is first written after that start, or read at the frame's end.
void Vga::LatchRowScanBeforeWrite() {
  if (!rowScanLatched_ && timeline_.Now() >= rowScanLatchAt_) {
    latchedRowScan_ = crtc_[ports::kCrtcPresetRowScan] & 0x1F;
    rowScanLatched_ = true;
  }
}

void Vga::CaptureFrame(Nanos at, VideoFrame& frame) {
  frame.time = at;
  frame.number = framesShown_ - 1;
  frame.mode = Mode();
  frame.dac = dac_.Table();
  if (frame.mode == VideoMode::kGraphics320x200) {
    frame.pixels.assign(graphicsMemory_.begin(),
                        graphicsMemory_.begin() + kGraphicsWidth * kGraphicsHeight);
    frame.cells.clear();
  } else {
    frame.pixels.clear();
    frame.cells.assign(textMemory_.begin(),
                       textMemory_.begin() + kTextColumns * kTextRowsScanned * 2);
  }
  if (!rowScanLatched_) latchedRowScan_ = crtc_[ports::kCrtcPresetRowScan] & 0x1F;
  frame.presetRowScan = frame.mode == VideoMode::kText80x25 ? latchedRowScan_ : 0;
  frame.cursorStart = crtc_[ports::kCrtcCursorStart];
  frame.cursorEnd = crtc_[ports::kCrtcCursorEnd];
  const int location =
      crtc_[ports::kCrtcCursorLocationHigh] << 8 | crtc_[ports::kCrtcCursorLocationLow];
  frame.cursorColumn = location % kTextColumns;
  frame.cursorRow = location / kTextColumns;
}

}  // namespace platform
