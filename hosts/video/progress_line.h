// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/time/time.h"

namespace hosts::video {

// One line on standard error that tells how far a recording has come: the
// machine time done, of the run's bound, and how much faster than real time it
// goes. Quiet when standard error is not a terminal, so logs and scripts get
// only the lines that name the files.
class ProgressLine {
 public:
  ProgressLine(std::FILE* terminal, platform::Nanos bound);
  // Says nothing when the stream is not a terminal.
  static ProgressLine ForStandardError(platform::Nanos bound);

  // Called with every frame; redraws the line a few times a second.
  void Update(platform::Nanos machineTime);
  // Clears the line, so what follows starts on a clean one.
  void End();

  // The text of the line, for a run `machineTime` into a bound of `bound`
  // after `wallSeconds`.
  static std::string Text(platform::Nanos machineTime, platform::Nanos bound, double wallSeconds);

 private:
  using Clock = std::chrono::steady_clock;

  std::FILE* terminal_;  // nullptr: quiet
  platform::Nanos bound_;
  Clock::time_point start_;
  Clock::time_point nextDraw_;
  bool drawn_ = false;
};

}  // namespace hosts::video
