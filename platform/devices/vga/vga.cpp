// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/vga/vga.h"

#include <algorithm>

#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"

namespace platform {
namespace {

// The events that hand a frame to the host may run this much late on the real
// clock, sharing a wake-up with the next event; they still run at their own
// machine times, so nothing the machine computes changes.
constexpr Nanos kFrameSlackNs = 2 * kNanosPerMillisecond;

constexpr std::uint8_t kCrtcStartAddressHigh = 0x0C;
constexpr std::uint8_t kCrtcStartAddressLow = 0x0D;
constexpr std::uint8_t kCursorOffBit = 0x20;

constexpr bool IsCursorShape(std::uint8_t index) {
  return index == ports::kCrtcCursorStart || index == ports::kCrtcCursorEnd;
}
constexpr bool IsCursorLocation(std::uint8_t index) {
  return index == ports::kCrtcCursorLocationHigh || index == ports::kCrtcCursorLocationLow;
}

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
  return {MemoryWindow{memory::kGraphicsSegment * 16u, graphicsMemory_, this},
          MemoryWindow{memory::kTextSegment * 16u, textMemory_, this}};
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
      if (dac_.WouldChange(value)) DrawBegunLines();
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
      WriteGraphics(graphicsIndex_ & 0x0F, value);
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

void Vga::WriteGraphics(std::uint8_t index, std::uint8_t value) {
  const VideoMode before = Mode();
  graphics_[index] = value;
  if (Mode() == before) return;
  // A frame is shown in one mode, the one it ends in: what its lines showed
  // in the other one goes.
  bands_.clear();
  bandStartLine_ = 0;
  beamSeenAt_ = kBeamNotSeen;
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
  scanFrame_ = n;
  bands_.clear();
  bandStartLine_ = 0;
  beamSeenAt_ = kBeamNotSeen;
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
  index &= 0x1F;
  if (index == ports::kCrtcPresetRowScan) LatchRowScan();
  if (value == crtc_[index]) return;
  // The lines read these as the beam draws them; a hidden cursor's place
  // shows on none.
  if (index == kCrtcStartAddressHigh || index == kCrtcStartAddressLow || IsCursorShape(index) ||
      (IsCursorLocation(index) && CursorShown())) {
    DrawBegunLines();
  }
  crtc_[index] = value;
  // The shown bytes move with the start address.
  beamSeenAt_ = kBeamNotSeen;
}

// The CRT controller takes up the row scan at the start of a frame. Rather
// than an event at every frame start, the value it took is kept when the
// register is first written after that start, when the lines of the frame
// are first drawn, or at the frame's end.
void Vga::LatchRowScan() {
  if (!rowScanLatched_ && timeline_.Now() >= rowScanLatchAt_) {
    latchedRowScan_ = crtc_[ports::kCrtcPresetRowScan] & 0x1F;
    rowScanLatched_ = true;
  }
}

bool Vga::CursorShown() const {
  const std::uint8_t start = crtc_[ports::kCrtcCursorStart];
  return (start & kCursorOffBit) == 0 && (start & 0x1F) <= (crtc_[ports::kCrtcCursorEnd] & 0x1F);
}

// The cursor's cell counted from the one the text display starts with.
int Vga::CursorOnScreen() const {
  const int location =
      crtc_[ports::kCrtcCursorLocationHigh] << 8 | crtc_[ports::kCrtcCursorLocationLow];
  if (Mode() == VideoMode::kGraphics320x200) return location;
  return location - (crtc_[kCrtcStartAddressHigh] << 8 | crtc_[kCrtcStartAddressLow]);
}

std::size_t Vga::RowBytes() const {
  return Mode() == VideoMode::kGraphics320x200 ? kGraphicsWidth : kTextRowBytes;
}

// The start address counts the display's memory cycles: a cell (two bytes)
// in text mode, four pixels (one from each plane) in mode 13h.
std::size_t Vga::ShownOffset(int row) const {
  const auto start =
      static_cast<std::size_t>(crtc_[kCrtcStartAddressHigh] << 8 | crtc_[kCrtcStartAddressLow]);
  const bool graphics = Mode() == VideoMode::kGraphics320x200;
  const std::size_t windowSize = graphics ? graphicsMemory_.size() : textMemory_.size();
  return (start * (graphics ? 4 : 2) + static_cast<std::size_t>(row) * RowBytes()) &
         (windowSize - 1);
}

// The memory rows that scan lines [first, end) show.
Vga::RowSpan Vga::RowsOfLines(int first, int end) {
  if (Mode() == VideoMode::kGraphics320x200) {
    return {first / kGraphicsLinesPerRow,
            (end + kGraphicsLinesPerRow - 1) / kGraphicsLinesPerRow - first / kGraphicsLinesPerRow};
  }
  LatchRowScan();
  const int firstRow = TextScanLineAt(latchedRowScan_, first).row;
  return {firstRow, TextScanLineAt(latchedRowScan_, end - 1).row + 1 - firstRow};
}

// Rows of the shown window from the start address on; past the window's end
// the display's address wraps to its start.
void Vga::CopyShownRows(RowSpan rows, std::vector<std::uint8_t>& out) {
  const std::span<std::uint8_t> window = ShownWindow();
  const std::size_t size = static_cast<std::size_t>(rows.count) * RowBytes();
  const std::size_t from = ShownOffset(rows.first);
  const std::size_t before = std::min(size, window.size() - from);
  out.resize(size);
  std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(from), before, out.begin());
  std::copy_n(window.begin(), size - before, out.begin() + static_cast<std::ptrdiff_t>(before));
}

void Vga::FollowBeam() {
  const Nanos now = timeline_.Now();
  if (now == beamSeenAt_) return;
  beamSeenAt_ = now;
  int begun = static_cast<int>(
      std::min<std::int64_t>(timing_.LinesBegunBefore(scanFrame_, now), kScanLines));
  // Mode 13h fetches a row of pixels as the beam begins its first line, and
  // shows them again on the second.
  if (Mode() == VideoMode::kGraphics320x200) {
    begun = (begun + kGraphicsLinesPerRow - 1) / kGraphicsLinesPerRow * kGraphicsLinesPerRow;
  }
  linesBegun_ = begun;
  guardLength_ = 0;
  if (begun <= bandStartLine_) return;
  const RowSpan rows = RowsOfLines(bandStartLine_, begun);
  guardBegin_ = ShownOffset(rows.first);
  guardLength_ = static_cast<std::size_t>(rows.count) * RowBytes();
}

void Vga::BeforeWrite(const std::uint8_t* window, std::size_t offset, std::size_t size) {
  if (window != ShownWindow().data()) return;
  FollowBeam();
  if (guardLength_ == 0) return;
  // Both windows are a power of two long; the shown rows may wrap.
  const std::size_t mask = ShownWindow().size() - 1;
  if (((offset - guardBegin_) & mask) < guardLength_ || ((guardBegin_ - offset) & mask) < size) {
    DrawBegunLines();
  }
}

// The lines the beam has begun and that are not yet drawn are drawn now, as
// what they show is about to change.
void Vga::DrawBegunLines() {
  FollowBeam();
  if (linesBegun_ <= bandStartLine_) return;
  ScanBand& band = bands_.emplace_back();
  band.endLine = linesBegun_;
  band.dac = dac_.Table();
  const RowSpan rows = RowsOfLines(bandStartLine_, linesBegun_);
  band.firstRow = rows.first;
  CopyShownRows(rows, band.rows);
  band.cursorStart = crtc_[ports::kCrtcCursorStart];
  band.cursorEnd = crtc_[ports::kCrtcCursorEnd];
  const int cursor = CursorOnScreen();
  band.cursorColumn = cursor % kTextColumns;
  band.cursorRow = cursor / kTextColumns;
  bandStartLine_ = linesBegun_;
  guardLength_ = 0;
}

void Vga::CaptureFrame(Nanos at, VideoFrame& frame) {
  frame.time = at;
  frame.number = framesShown_ - 1;
  frame.mode = Mode();
  frame.dac = dac_.Table();
  if (frame.mode == VideoMode::kGraphics320x200) {
    CopyShownRows({0, kGraphicsHeight}, frame.pixels);
    frame.cells.clear();
  } else {
    frame.pixels.clear();
    CopyShownRows({0, kTextRowsScanned}, frame.cells);
  }
  if (!rowScanLatched_) latchedRowScan_ = crtc_[ports::kCrtcPresetRowScan] & 0x1F;
  frame.presetRowScan = frame.mode == VideoMode::kText80x25 ? latchedRowScan_ : 0;
  frame.cursorStart = crtc_[ports::kCrtcCursorStart];
  frame.cursorEnd = crtc_[ports::kCrtcCursorEnd];
  const int location = CursorOnScreen();
  frame.cursorColumn = location % kTextColumns;
  frame.cursorRow = location / kTextColumns;
  // The frame's own bands go to the sink; the sink's old ones are reused.
  frame.bands.swap(bands_);
}

}  // namespace platform
