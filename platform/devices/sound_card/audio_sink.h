// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "platform/time/time.h"

namespace platform {

// Where the sound card's output goes: the host's speaker, a file or a test.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Mono samples at the rate the sink asked for, covering machine time up to
  // `until`.
  virtual void OnAudio(std::span<const std::int16_t> samples, Nanos until) = 0;
};

}  // namespace platform
