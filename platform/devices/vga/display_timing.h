// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "platform/time/time.h"

namespace platform {

// The beam's path, as the CRT controller's registers and the selected dot
// clock lay it out: dots make lines, lines make frames. Each line begins with
// its displayed dots, each frame with its displayed lines.
struct CrtGeometry {
  std::int64_t dotClockHz = kDotClock640Hz;
  std::int64_t dotsPerLine = 1;
  std::int64_t displayedDots = 1;
  std::int64_t linesPerFrame = 1;
  std::int64_t displayedLines = 1;
  // The vertical sync pulse: its first line, and the first line after it.
  std::int64_t retraceStartLine = 0;
  std::int64_t retraceEndLine = 0;
};

// The frame timeline since the sequencer last left its reset (a mode set):
// line 0 of frame 0 begins at the origin. The input status is derived from
// the time of each read.
class DisplayTiming {
 public:
  void Restart(Nanos origin, const CrtGeometry& geometry);

  // Input status 1 at t: the vertical retrace and display-disabled bits.
  std::uint8_t InputStatus(Nanos t) const;
  bool InVerticalRetrace(Nanos t) const { return InRetrace(BeamAt(t)); }
  bool DisplayDisabled(Nanos t) const { return Disabled(BeamAt(t)); }
  // The first time after t at which the retrace bit changes.
  Nanos NextRetraceEdge(Nanos t) const;
  // The first time after t at which the display-disabled bit changes.
  Nanos NextDisplayEnableEdge(Nanos t) const;
  // Scan-out of frame n begins here.
  Nanos FrameStart(std::int64_t n) const { return LineTime(n * geometry_.linesPerFrame); }
  // The last displayed line of frame n has been scanned out here: the
  // vertical blanking begins.
  Nanos ScanOutEnd(std::int64_t n) const {
    return LineTime(n * geometry_.linesPerFrame + geometry_.displayedLines);
  }
  std::int64_t DisplayedLines() const { return geometry_.displayedLines; }
  // The displayed lines of frame n that the beam began before t: none up to
  // the frame's start, all of them from its scan-out end on. A line is drawn
  // as the beam begins it, so what changes at that very moment shows on it.
  std::int64_t LinesBegunBefore(std::int64_t n, Nanos t) const;

 private:
  struct Beam {
    std::int64_t frame;
    std::int64_t line;  // in the frame
    std::int64_t dot;   // in the line
  };
  Beam BeamAt(Nanos t) const;
  bool InRetrace(const Beam& beam) const;
  bool Disabled(const Beam& beam) const;
  Nanos DotAt(std::int64_t frame, std::int64_t line, std::int64_t dot) const {
    return origin_ + DotTime((frame * geometry_.linesPerFrame + line) * geometry_.dotsPerLine + dot,
                             geometry_.dotClockHz);
  }
  Nanos LineTime(std::int64_t line) const { return DotAt(0, line, 0); }

  Nanos origin_ = 0;
  CrtGeometry geometry_;
};

}  // namespace platform
