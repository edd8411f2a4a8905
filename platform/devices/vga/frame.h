#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/time/time.h"
#include "platform/devices/vga/vga.h"

namespace platform {

inline constexpr int kGraphicsWidth = 320;
inline constexpr int kGraphicsHeight = 200;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kCharacterHeight = 16;
// A Preset Row Scan shift brings up to one more character row into view.
inline constexpr int kTextRowsScanned = kTextRows + 1;

// What the display scanned out for one frame: video memory and the DAC as
// they stood when the last displayed line went out (a frame composed part-way
// through the scan is the one seen), and the CRT controller's row scan as it
// was latched at the start of the frame.
struct VideoFrame {
  Nanos time = 0;  // the end of the scan-out, when the frame is handed over
  // Frames since the machine was switched on; the blink rates count these.
  std::uint64_t number = 0;
  VideoMode mode = VideoMode::kText80x25;
  DacTable dac{};
  // Mode 13h: 320 x 200 palette indices.
  std::vector<std::uint8_t> pixels;
  // Text mode: character and attribute bytes of 26 rows of 80 cells, from the
  // start of text memory; row 25 shows only when the screen is shifted up.
  std::vector<std::uint8_t> cells;
  std::uint8_t presetRowScan = 0;
  std::uint8_t cursorStart = 0;  // bit 5 hides the cursor
  std::uint8_t cursorEnd = 0;
  int cursorColumn = 0;  // 0-based
  int cursorRow = 0;
};

// The machine pushes what it produces to the host through these; it never
// calls the host for anything else.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void OnFrame(const VideoFrame& frame) = 0;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Mono samples at the chip's output rate, covering machine time up to `until`.
  virtual void OnAudio(std::span<const std::int16_t> samples, Nanos until) = 0;
};

// Sees every port access, in order: for tests and traces.
class PortObserver {
 public:
  virtual ~PortObserver() = default;
  virtual void OnPortWrite(std::uint16_t port, std::uint8_t value, Nanos at) = 0;
  virtual void OnPortRead(std::uint16_t port, std::uint8_t value, Nanos at) = 0;
};

// The FM chip behind ports 388h and 389h.
class OplChip {
 public:
  virtual ~OplChip() = default;
  virtual void WritePort(std::uint16_t port, std::uint8_t value, Nanos at) = 0;
  virtual std::uint8_t ReadPort(std::uint16_t port, Nanos at) = 0;
  // Appends the output up to machine time `until` at the chip's output rate.
  virtual void RenderUntil(Nanos until, std::vector<std::int16_t>& out) = 0;
};

}  // namespace platform
