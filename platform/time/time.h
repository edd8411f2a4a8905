// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace platform {

// Machine time: nanoseconds since the machine was switched on. Every periodic
// source computes its n-th edge from its origin with exact integer arithmetic,
// so no rounding error ever accumulates.
using Nanos = std::int64_t;

inline constexpr Nanos kNanosPerSecond = 1'000'000'000;
inline constexpr Nanos kNanosPerMillisecond = 1'000'000;
inline constexpr Nanos kNanosPerMicrosecond = 1'000;

// The programmable interval timer runs at 1,193,182 Hz and the BIOS leaves its
// channel 0 at the full 65,536 count: about 18.2065 ticks a second.
inline constexpr std::int64_t kPitInputHz = 1'193'182;
inline constexpr std::int64_t kPitTickDivisor = 65'536;

// The VGA's two dot clocks: 25.175 MHz for lines of 640 displayed dots (mode
// 13h shows each pixel twice), 28.322 MHz for 720 (text, 9-dot characters).
// A mode set picks one; the CRT controller counts the dots into lines and
// frames (platform/devices/vga/display_timing.h).
inline constexpr std::int64_t kDotClock640Hz = 25'175'000;
inline constexpr std::int64_t kDotClock720Hz = 28'322'000;

// n * numerator / denominator, floored, without overflow for any run length.
constexpr Nanos ScaleExact(std::int64_t n, std::int64_t numerator, std::int64_t denominator) {
  __extension__ using Wide = __int128;
  return static_cast<Nanos>(static_cast<Wide>(n) * numerator / denominator);
}

// Time of the n-th timer tick after the timer's origin.
constexpr Nanos PitTickTime(std::int64_t n) {
  return ScaleExact(n, kPitTickDivisor * kNanosPerSecond, kPitInputHz);
}

// Time of dot n of a dot clock, counted from its origin.
constexpr Nanos DotTime(std::int64_t n, std::int64_t hz) {
  return ScaleExact(n, kNanosPerSecond, hz);
}

// Dots begun by `elapsed` (at least 0) after the origin: the largest n with
// DotTime(n) <= elapsed, that is with n * 10^9 < (elapsed + 1) * hz.
constexpr std::int64_t DotsBegun(Nanos elapsed, std::int64_t hz) {
  __extension__ using Wide = __int128;
  return static_cast<std::int64_t>((static_cast<Wide>(elapsed + 1) * hz - 1) / kNanosPerSecond);
}

}  // namespace platform
