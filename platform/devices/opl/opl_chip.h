// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "platform/time/time.h"

namespace platform {

namespace opl {

// The YM3812 runs from a 3.579545 MHz crystal and makes one sample every 72
// clocks.
inline constexpr std::int64_t kNativeRateHz = 49'716;

// Chip sample that machine time `at` falls on.
constexpr std::int64_t NativeSampleAt(Nanos at) {
  return ScaleExact(at, kNativeRateHz, kNanosPerSecond);
}

}  // namespace opl

// The FM chip behind ports 388h and 389h. It knows no rate but its own: its
// samples are numbered from switch-on at opl::kNativeRateHz, and a write at
// machine time t lands on sample opl::NativeSampleAt(t). Taking them to a
// host's rate is the sound card's output stage's job (sound_card/).
class OplChip {
 public:
  virtual ~OplChip() = default;
  virtual void WritePort(std::uint16_t port, std::uint8_t value, Nanos at) = 0;
  virtual std::uint8_t ReadPort(std::uint16_t port, Nanos at) = 0;
  // Appends the samples from the first not yet rendered up to sample `end`,
  // which is left out. Once the machine stands at t, every sample before
  // opl::NativeSampleAt(t) is final: a write still to come lands on that one
  // or after it.
  virtual void RenderSamples(std::int64_t end, std::vector<std::int16_t>& out) = 0;
};

}  // namespace platform
