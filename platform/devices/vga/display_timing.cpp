// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/vga/display_timing.h"

#include <algorithm>

#include "platform/devices/ports.h"

namespace platform {

void DisplayTiming::Restart(Nanos origin, const CrtGeometry& geometry) {
  origin_ = origin;
  geometry_ = geometry;
}

DisplayTiming::Beam DisplayTiming::BeamAt(Nanos t) const {
  // Before the origin the beam waits at its start.
  const std::int64_t dots = DotsBegun(std::max<Nanos>(t - origin_, 0), geometry_.dotClockHz);
  const std::int64_t lines = dots / geometry_.dotsPerLine;
  return Beam{lines / geometry_.linesPerFrame, lines % geometry_.linesPerFrame,
              dots % geometry_.dotsPerLine};
}

bool DisplayTiming::InRetrace(const Beam& beam) const {
  return beam.line >= geometry_.retraceStartLine && beam.line < geometry_.retraceEndLine;
}

bool DisplayTiming::Disabled(const Beam& beam) const {
  return beam.line >= geometry_.displayedLines || beam.dot >= geometry_.displayedDots;
}

std::int64_t DisplayTiming::LinesBegunBefore(std::int64_t n, Nanos t) const {
  if (t <= origin_) return 0;
  // The last dot begun before t, then the lines up to and including its own.
  const std::int64_t lines =
      DotsBegun(t - origin_ - 1, geometry_.dotClockHz) / geometry_.dotsPerLine + 1;
  return std::clamp<std::int64_t>(lines - n * geometry_.linesPerFrame, 0, geometry_.displayedLines);
}

std::uint8_t DisplayTiming::InputStatus(Nanos t) const {
  const Beam beam = BeamAt(t);
  return static_cast<std::uint8_t>((InRetrace(beam) ? ports::kVerticalRetraceBit : 0) |
                                   (Disabled(beam) ? ports::kDisplayDisabledBit : 0));
}

Nanos DisplayTiming::NextRetraceEdge(Nanos t) const {
  const Beam beam = BeamAt(t);
  if (beam.line < geometry_.retraceStartLine) {
    return DotAt(beam.frame, geometry_.retraceStartLine, 0);
  }
  if (beam.line < geometry_.retraceEndLine) return DotAt(beam.frame, geometry_.retraceEndLine, 0);
  return DotAt(beam.frame + 1, geometry_.retraceStartLine, 0);
}

Nanos DisplayTiming::NextDisplayEnableEdge(Nanos t) const {
  const Beam beam = BeamAt(t);
  if (beam.line < geometry_.displayedLines) {
    // Displaying: disabled at the end of the line's displayed dots.
    if (beam.dot < geometry_.displayedDots) {
      return DotAt(beam.frame, beam.line, geometry_.displayedDots);
    }
    // In the horizontal blanking: enabled again with the next displayed line.
    if (beam.line + 1 < geometry_.displayedLines) return DotAt(beam.frame, beam.line + 1, 0);
  }
  // In the vertical blanking, or at the end of the last displayed line.
  return DotAt(beam.frame + 1, 0, 0);
}

}  // namespace platform
