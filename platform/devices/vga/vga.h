// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/devices/port_device.h"
#include "platform/devices/vga/dac.h"
#include "platform/devices/vga/display_timing.h"
#include "platform/devices/vga/frame.h"
#include "platform/time/timeline.h"

namespace platform {

// Told of what the display does by itself: the end of each frame's scan-out,
// and a mode set (the sequencer leaving its reset), after which the frames
// begin again.
class ScanOutListener {
 public:
  virtual ~ScanOutListener() = default;
  virtual void OnModeSet(Nanos at) = 0;
  virtual void OnScanOutEnd(Nanos at) = 0;
};

// The VGA adapter as the software programs it, register by register:
//
//   3C2h  write  miscellaneous output   bits 2-3: dot clock (0: 25.175 MHz, 1: 28.322 MHz)
//   3CCh  read   miscellaneous output
//   3C4h/3C5h    sequencer index, data  00h reset: bit 0 or 1 clear holds it; both set again,
//                                           the beam starts afresh on the registers' timing
//                                       01h clocking mode: bit 0 set, 8-dot characters, else 9
//   3C7h/3C8h    DAC read and write index, 3C9h DAC data (dac.h)
//   3CEh/3CFh    graphics controller    06h miscellaneous: bit 0 set, graphics scan-out
//   3D4h/3D5h    CRT controller         00h/01h line, 06h/07h/10h-12h frame (ports.h);
//                                       08h preset row scan, 0Ah/0Bh cursor shape,
//                                       0Eh/0Fh cursor location
//   3DAh  read   input status 1         bit 3 vertical retrace, bit 0 display disabled
//
// and its two memory windows, A000:0000 (64 KiB) and B800:0000 (32 KiB),
// both always mapped. The other ports of 3C0h-3CFh read FFh. CRT controller
// registers 0Ch/0Dh, the start address, say where in the window the display
// begins: in cells in text mode, in groups of four pixels in mode 13h.
//
// Each scan line shows memory, the DAC and the cursor as they are when the
// beam draws it. The lines are drawn lazily: those the beam has begun are
// kept (as a ScanBand of the frame) only when something they show is about
// to change, and the rest at the end of the scan-out; a frame during which
// nothing changed costs no more than one copy of what it shows.
class Vga final : public PortDevice, private MemoryWatch {
 public:
  explicit Vga(Timeline& timeline);

  std::span<const PortRange> Ports() const override { return kPorts; }
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

  std::array<MemoryWindow, 2> MemoryWindows();
  std::span<std::uint8_t> GraphicsWindow() { return graphicsMemory_; }
  std::span<std::uint8_t> TextWindow() { return textMemory_; }

  // The input status register changes by itself; these are when its bits
  // next do: the retrace bit, and the display-disabled bit.
  Nanos NextStatusChange() const { return timing_.NextRetraceEdge(timeline_.Now()); }
  Nanos NextDisplayEnableChange() const { return timing_.NextDisplayEnableEdge(timeline_.Now()); }

  void SetScanOutListener(ScanOutListener* listener) { listener_ = listener; }
  // The frame that was just scanned out, into storage the caller reuses.
  void CaptureFrame(Nanos at, VideoFrame& frame);

  // The scan-out the graphics controller selects.
  VideoMode Mode() const;
  const Dac& dac() const { return dac_; }
  std::uint8_t CrtcRegister(std::uint8_t index) const { return crtc_[index & 0x1F]; }
  const DisplayTiming& timing() const { return timing_; }

 private:
  static constexpr std::array<PortRange, 3> kPorts{
      {{0x3C0, 0x3CF}, {0x3D4, 0x3D5}, {0x3DA, 0x3DA}}};

  struct RowSpan {
    int first = 0;
    int count = 0;
  };

  void BeforeWrite(const std::uint8_t* window, std::size_t offset, std::size_t size) override;
  void WriteSequencer(std::uint8_t index, std::uint8_t value);
  void WriteGraphics(std::uint8_t index, std::uint8_t value);
  void WriteCrtc(std::uint8_t index, std::uint8_t value);
  CrtGeometry GeometryFromRegisters() const;
  void RestartScanOut();
  void ScheduleFrame(std::uint64_t generation, std::int64_t n);
  void LatchRowScan();

  // The scan-out of the frame on its way.
  std::span<std::uint8_t> ShownWindow() {
    return Mode() == VideoMode::kGraphics320x200 ? std::span<std::uint8_t>(graphicsMemory_)
                                                 : std::span<std::uint8_t>(textMemory_);
  }
  std::size_t RowBytes() const;
  std::size_t ShownOffset(int row) const;
  RowSpan RowsOfLines(int first, int end);
  void CopyShownRows(RowSpan rows, std::vector<std::uint8_t>& out);
  void FollowBeam();
  void DrawBegunLines();
  bool CursorShown() const;
  int CursorOnScreen() const;

  Timeline& timeline_;
  ScanOutListener* listener_ = nullptr;
  std::vector<std::uint8_t> graphicsMemory_;
  std::vector<std::uint8_t> textMemory_;
  std::uint8_t miscOutput_ = 0;
  std::array<std::uint8_t, 8> sequencer_{};
  std::uint8_t sequencerIndex_ = 0;
  std::array<std::uint8_t, 16> graphics_{};
  std::uint8_t graphicsIndex_ = 0;
  Dac dac_;
  std::array<std::uint8_t, 32> crtc_{};
  std::uint8_t crtcIndex_ = 0;
  DisplayTiming timing_;
  // A mode set starts a new chain of frames; the old chain's events find
  // their generation gone and do nothing.
  std::uint64_t displayGeneration_ = 0;
  std::uint64_t framesShown_ = 0;
  std::uint8_t latchedRowScan_ = 0;
  Nanos rowScanLatchAt_ = 0;  // the start of the frame scanned out next
  bool rowScanLatched_ = false;

  // The frame scanned out next, and its lines drawn so far: those above
  // bandStartLine_, in bands_.
  std::int64_t scanFrame_ = 0;
  std::vector<ScanBand> bands_;
  int bandStartLine_ = 0;
  // Where the beam was at the machine time last looked at, which changes
  // only where the software waits: the lines of the frame it had begun, and
  // the bytes of the shown window that those of them not yet drawn show.
  // A store outside those bytes needs nothing drawn first.
  static constexpr Nanos kBeamNotSeen = -1;
  Nanos beamSeenAt_ = kBeamNotSeen;
  int linesBegun_ = 0;
  std::size_t guardBegin_ = 0;
  std::size_t guardLength_ = 0;
};

}  // namespace platform
