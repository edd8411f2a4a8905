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

// VGA frame timing: 449 lines per frame in both modes used here; mode 13h runs
// 800 dots a line at 25.175 MHz, text mode 900 dots a line at 28.322 MHz.
inline constexpr std::int64_t kLinesPerFrame = 449;
inline constexpr std::int64_t kDisplayedLines = 400;
// The vertical sync pulse: lines 412 and 413, near the start of the blanking.
inline constexpr std::int64_t kVsyncStartLine = 412;
inline constexpr std::int64_t kVsyncEndLine = 414;

struct DotClock {
  std::int64_t dotsPerLine;
  std::int64_t hz;
};
inline constexpr DotClock kGraphicsDotClock{800, 25'175'000};
inline constexpr DotClock kTextDotClock{900, 28'322'000};

// n * numerator / denominator, floored, without overflow for any run length.
constexpr Nanos ScaleExact(std::int64_t n, std::int64_t numerator, std::int64_t denominator) {
  __extension__ using Wide = __int128;
  return static_cast<Nanos>(static_cast<Wide>(n) * numerator / denominator);
}

// Time of the n-th timer tick after the timer's origin.
constexpr Nanos PitTickTime(std::int64_t n) {
  return ScaleExact(n, kPitTickDivisor * kNanosPerSecond, kPitInputHz);
}

// Time of scan line `line` of the display, counted from the mode's origin.
constexpr Nanos ScanLineTime(std::int64_t line, DotClock clock) {
  return ScaleExact(line, clock.dotsPerLine * kNanosPerSecond, clock.hz);
}

// Number of whole scan lines that have begun by `elapsed` after the origin.
constexpr std::int64_t ScanLinesBegun(Nanos elapsed, DotClock clock) {
  __extension__ using Wide = __int128;
  const Wide lineNumerator = static_cast<Wide>(clock.dotsPerLine) * kNanosPerSecond;
  // Ceiling-safe inverse of ScanLineTime: the largest line whose start is <= elapsed.
  std::int64_t line =
      static_cast<std::int64_t>(static_cast<Wide>(elapsed) * clock.hz / lineNumerator);
  while (ScanLineTime(line + 1, clock) <= elapsed) ++line;
  while (line > 0 && ScanLineTime(line, clock) > elapsed) --line;
  return line;
}

}  // namespace platform
