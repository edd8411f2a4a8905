#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/devices/vga/dac.h"
#include "platform/devices/vga/display_timing.h"
#include "platform/devices/vga/frame.h"
#include "platform/time/timeline.h"

namespace platform {

// Told of what the display does by itself: the end of each frame's scan-out,
// and a mode set, after which the frames begin again.
class ScanOutListener {
 public:
  virtual ~ScanOutListener() = default;
  virtual void OnModeSet(Nanos at) = 0;
  virtual void OnScanOutEnd(Nanos at) = 0;
};

// The VGA adapter: its two memory windows, the DAC at 3C7h-3C9h, the CRT
// controller at 3D4h/3D5h with its Preset Row Scan latch, and the input status
// register at 3DAh, whose retrace bit comes from the time of the read.
class Vga {
 public:
  explicit Vga(Timeline& timeline);

  static bool Decodes(std::uint16_t port);
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);

  // A000:0000, 64 KiB, and B800:0000, 32 KiB.
  std::span<std::uint8_t> GraphicsWindow() { return graphicsMemory_; }
  std::span<std::uint8_t> TextWindow() { return textMemory_; }

  // What the BIOS programs: a whole mode, and single CRT controller registers
  // (the cursor's shape and place).
  void SetMode(VideoMode mode);
  void SetCrtcRegister(std::uint8_t index, std::uint8_t value);

  // The input status register changes by itself; this is when it next does.
  Nanos NextStatusChange() const { return timing_.NextRetraceEdge(timeline_.Now()); }

  void SetScanOutListener(ScanOutListener* listener) { listener_ = listener; }
  // The frame that was just scanned out, into storage the caller reuses.
  void CaptureFrame(Nanos at, VideoFrame& frame);

  VideoMode Mode() const { return mode_; }
  const Dac& dac() const { return dac_; }
  std::uint8_t CrtcRegister(std::uint8_t index) const { return crtc_[index & 0x1F]; }
  const DisplayTiming& timing() const { return timing_; }

 private:
  void ScheduleFrame(std::uint64_t generation, std::int64_t n);
  void LatchRowScanBeforeWrite();

  Timeline& timeline_;
  ScanOutListener* listener_ = nullptr;
  std::vector<std::uint8_t> graphicsMemory_;
  std::vector<std::uint8_t> textMemory_;
  VideoMode mode_ = VideoMode::kText80x25;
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
};

}  // namespace platform
