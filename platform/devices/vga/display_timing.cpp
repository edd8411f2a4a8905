#include "platform/devices/vga/display_timing.h"

namespace platform {

void DisplayTiming::Restart(Nanos origin, VideoMode mode) {
  origin_ = origin;
  clock_ = mode == VideoMode::kGraphics320x200 ? kGraphicsDotClock : kTextDotClock;
}

bool DisplayTiming::InVerticalRetrace(Nanos t) const {
  if (t < origin_) return false;
  const std::int64_t line = ScanLinesBegun(t - origin_, clock_) % kLinesPerFrame;
  return line >= kVsyncStartLine && line < kVsyncEndLine;
}

Nanos DisplayTiming::NextRetraceEdge(Nanos t) const {
  if (t < origin_) return LineTime(kVsyncStartLine);
  const std::int64_t line = ScanLinesBegun(t - origin_, clock_);
  const std::int64_t frame = line / kLinesPerFrame;
  const std::int64_t inFrame = line % kLinesPerFrame;
  const std::int64_t base = frame * kLinesPerFrame;
  if (inFrame < kVsyncStartLine) return LineTime(base + kVsyncStartLine);
  if (inFrame < kVsyncEndLine) return LineTime(base + kVsyncEndLine);
  return LineTime(base + kLinesPerFrame + kVsyncStartLine);
}

Nanos DisplayTiming::FrameStart(std::int64_t n) const { return LineTime(n * kLinesPerFrame); }

Nanos DisplayTiming::ScanOutEnd(std::int64_t n) const {
  return LineTime(n * kLinesPerFrame + kDisplayedLines);
}

}  // namespace platform
