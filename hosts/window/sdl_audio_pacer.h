// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hosts::sdl {

// Keeps the sound device's queue at a steady depth, so that sound stays a
// fixed, small time behind the picture for as long as the program runs.
//
// The device's crystal and the system clock that machine time follows never
// agree exactly (a few hundred parts per million apart), so a queue fed
// exactly by machine time slowly fills or drains. The pacer picks a ratio
// close to 1, steered by the queue's depth so that its average stays on the
// target, and the chip's own resampler stretches the next stretch of machine
// time by it: once settled the ratio is the clocks' own difference, which
// keeps the pitch right. A queue that ran dry (the device had nothing to play)
// or grew far too deep (after a hold-up) is reset to the target depth with
// silence, which puts sound back in step with machine time at once.
class AudioPacer {
 public:
  struct Settings {
    std::size_t targetFrames = 0;  // steady depth of the queue
    std::size_t limitFrames = 0;   // deeper than this: start again at the target
  };

  struct Output {
    bool clearQueue = false;           // drop what the device still holds first
    std::vector<std::int16_t> stereo;  // frames to queue, left and right
  };

  explicit AudioPacer(Settings settings);

  // `mono`: the samples of the latest stretch of machine time, as the chip
  // rendered them at the ratio asked for before; `queuedFrames`: what the
  // device still holds, before these are added.
  void Pace(std::span<const std::int16_t> mono, std::size_t queuedFrames, Output& out);

  // Output frames per machine sample for the next render (the sound card's
  // OutputStage::SetStretch), within 1 ± 5 %.
  double Ratio() const { return ratio_; }
  std::uint64_t Underruns() const { return underruns_; }
  std::uint64_t Overflows() const { return overflows_; }

 private:
  void Restart(Output& out);

  Settings settings_;
  bool started_ = false;
  double averageDepth_ = 0;
  double ratio_ = 1.0;
  // The clocks' difference as learnt so far; a restart keeps it, as the
  // clocks still differ.
  double learnt_ = 0;
  std::uint64_t underruns_ = 0;
  std::uint64_t overflows_ = 0;
};

}  // namespace hosts::sdl
