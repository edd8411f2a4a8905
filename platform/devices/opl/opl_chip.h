#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/time/time.h"

namespace platform {

// The FM chip behind ports 388h and 389h.
class OplChip {
 public:
  virtual ~OplChip() = default;
  virtual void WritePort(std::uint16_t port, std::uint8_t value, Nanos at) = 0;
  virtual std::uint8_t ReadPort(std::uint16_t port, Nanos at) = 0;
  // Appends the output up to machine time `until` at the chip's output rate.
  virtual void RenderUntil(Nanos until, std::vector<std::int16_t>& out) = 0;
};

// Where the chip's sound goes: the host's speaker, a file or a test.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Mono samples at the chip's output rate, covering machine time up to `until`.
  virtual void OnAudio(std::span<const std::int16_t> samples, Nanos until) = 0;
};

}  // namespace platform
