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

}  // namespace

Vga::Vga(Timeline& timeline)
    : timeline_(timeline),
      graphicsMemory_(memory::kGraphicsWindowSize, 0),
      textMemory_(memory::kTextWindowSize, 0) {}

bool Vga::Decodes(std::uint16_t port) {
  switch (port) {
    case ports::kDacReadIndex:
    case ports::kDacWriteIndex:
    case ports::kDacData:
    case ports::kCrtcIndex:
    case ports::kCrtcData:
    case ports::kInputStatus1:
      return true;
    default:
      return false;
  }
}

std::uint8_t Vga::In(std::uint16_t port) {
  switch (port) {
    case ports::kInputStatus1:
      return timing_.InVerticalRetrace(timeline_.Now()) ? ports::kVerticalRetraceBit | 0x01 : 0x00;
    case ports::kDacData:
      return dac_.ReadData();
    case ports::kDacWriteIndex:
      return dac_.WriteIndex();
    case ports::kCrtcIndex:
      return crtcIndex_;
    case ports::kCrtcData:
      return crtc_[crtcIndex_ & 0x1F];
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
      SetCrtcRegister(crtcIndex_, value);
      break;
    default:
      break;
  }
}

void Vga::SetMode(VideoMode mode) {
  mode_ = mode;
  dac_.Load(DefaultDac(mode));
  dac_.SetWriteIndex(0);
  crtc_.fill(0);
  if (mode == VideoMode::kGraphics320x200) {
    std::fill(graphicsMemory_.begin(), graphicsMemory_.end(), 0);
  } else {
    for (std::size_t i = 0; i < textMemory_.size(); i += 2) {
      textMemory_[i] = ' ';
      textMemory_[i + 1] = 0x07;
    }
    crtc_[ports::kCrtcCursorStart] = 0x0D;
    crtc_[ports::kCrtcCursorEnd] = 0x0E;
  }
  // The mode set reprograms the CRT controller: a new frame begins now.
  const Nanos now = timeline_.Now();
  if (listener_) listener_->OnModeSet(now);
  timing_.Restart(now, mode);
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

void Vga::SetCrtcRegister(std::uint8_t index, std::uint8_t value) {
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
  frame.mode = mode_;
  frame.dac = dac_.Table();
  if (mode_ == VideoMode::kGraphics320x200) {
    frame.pixels.assign(graphicsMemory_.begin(),
                        graphicsMemory_.begin() + kGraphicsWidth * kGraphicsHeight);
    frame.cells.clear();
  } else {
    frame.pixels.clear();
    frame.cells.assign(textMemory_.begin(),
                       textMemory_.begin() + kTextColumns * kTextRowsScanned * 2);
  }
  if (!rowScanLatched_) latchedRowScan_ = crtc_[ports::kCrtcPresetRowScan] & 0x1F;
  frame.presetRowScan = mode_ == VideoMode::kText80x25 ? latchedRowScan_ : 0;
  frame.cursorStart = crtc_[ports::kCrtcCursorStart];
  frame.cursorEnd = crtc_[ports::kCrtcCursorEnd];
  const int location =
      crtc_[ports::kCrtcCursorLocationHigh] << 8 | crtc_[ports::kCrtcCursorLocationLow];
  frame.cursorColumn = location % kTextColumns;
  frame.cursorRow = location / kTextColumns;
}

}  // namespace platform
