// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/progress_line.h"

#include <unistd.h>

namespace hosts::video {
namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

}  // namespace

// The first redraw is due one interval after the start, so a recording that ends sooner shows no
// line.
ProgressLine::ProgressLine(std::FILE* terminal, platform::Nanos bound)
    : terminal_(terminal), bound_(bound), start_(Clock::now()), nextDraw_(start_ + kRedrawEvery) {}

ProgressLine ProgressLine::ForStandardError(platform::Nanos bound) {
  // A null stream makes both Update and End return at once.
  return ProgressLine(isatty(STDERR_FILENO) ? stderr : nullptr, bound);
}

// The speed is machine time over wall time: 30 s recorded in 10 s reads 3.0 x.
std::string ProgressLine::Text(platform::Nanos machineTime, platform::Nanos bound,
                               double wallSeconds) {
  const double done = static_cast<double>(machineTime) / platform::kNanosPerSecond;
  const double of = static_cast<double>(bound) / platform::kNanosPerSecond;
  char text[120];
  // With no time elapsed the speed is left out, which avoids dividing by zero.
  if (wallSeconds > 0) {
    std::snprintf(text, sizeof text, "intro: recording %.1f s of at most %.0f s, %.1f x real time",
                  done, of, done / wallSeconds);
  } else {
    std::snprintf(text, sizeof text, "intro: recording %.1f s of at most %.0f s", done, of);
  }
  return text;
}

void ProgressLine::Update(platform::Nanos machineTime) {
  if (terminal_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  if (now < nextDraw_) return;
  // Counted from now, not from the missed due time, so a late call is not followed by a burst of
  // redraws.
  nextDraw_ = now + kRedrawEvery;
  const std::chrono::duration<double> wall = now - start_;
  // \r and "erase to the end of the line": the line is drawn over in place.
  std::fprintf(terminal_, "\r%s\x1b[K", Text(machineTime, bound_, wall.count()).c_str());
  // The text has no newline, so a buffered stream could hold it back without the flush.
  std::fflush(terminal_);
  drawn_ = true;
}

void ProgressLine::End() {
  // Nothing is erased unless a line was drawn, and a second call does nothing until Update draws
  // again.
  if (terminal_ == nullptr || !drawn_) return;
  std::fputs("\r\x1b[K", terminal_);
  std::fflush(terminal_);
  drawn_ = false;
}

}  // namespace hosts::video
