#pragma once

#include <cstdint>

#include "platform/devices/vga/dac.h"
#include "platform/time/time.h"

namespace platform {

// The frame timeline of the current mode: the mode set starts scan line 0 of
// frame 0. The retrace bit is derived from the time on every read.
class DisplayTiming {
 public:
  void Restart(Nanos origin, VideoMode mode);

  bool InVerticalRetrace(Nanos t) const;
  // The first time after t at which the retrace bit changes.
  Nanos NextRetraceEdge(Nanos t) const;
  // Scan-out of frame n begins here.
  Nanos FrameStart(std::int64_t n) const;
  // The last displayed line of frame n has been scanned out here: the
  // vertical blanking begins.
  Nanos ScanOutEnd(std::int64_t n) const;

 private:
  Nanos LineTime(std::int64_t line) const { return origin_ + ScanLineTime(line, clock_); }

  Nanos origin_ = 0;
  DotClock clock_ = kTextDotClock;
};

}  // namespace platform
