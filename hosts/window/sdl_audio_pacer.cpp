// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/sdl_audio_pacer.h"

#include <algorithm>

namespace hosts::sdl {
namespace {

// How the depth steers the ratio: a depth off by the whole target moves it by
// kProportional at once, and by kIntegralPerCall more at every call for as
// long as it stays off. That part learns the clocks' difference and brings the
// depth back onto the target; with a 20 ms target and a call every frame it settles
// in a few seconds without overshoot. Stretching by the learnt difference
// does not change the pitch: it makes up for the device's clock. A sound card
// is off by parts per million; SDL's dummy driver, which sleeps per buffer,
// by a per cent or two. Beyond kMaxStretch the device is taken as broken and
// the queue is reset when it runs dry or overflows.
constexpr double kMaxStretch = 0.05;
constexpr double kProportional = 0.02;
constexpr double kIntegralPerCall = 5e-5;
// The device takes whole buffers, so the depth seen at each call saw-tooths;
// the average over about thirty calls steers.
constexpr double kDepthSmoothing = 1.0 / 32;

}  // namespace

AudioPacer::AudioPacer(Settings settings) : settings_(settings) {}

void AudioPacer::Restart(Output& out) {
  out.stereo.insert(out.stereo.end(), settings_.targetFrames * 2, 0);
  averageDepth_ = static_cast<double>(settings_.targetFrames);
  ratio_ = 1.0 - learnt_;
}

void AudioPacer::Pace(std::span<const std::int16_t> mono, std::size_t queuedFrames, Output& out) {
  out.clearQueue = false;
  out.stereo.clear();
  if (!started_) {
    started_ = true;
    Restart(out);
  } else if (queuedFrames == 0) {
    ++underruns_;
    Restart(out);
  } else if (queuedFrames > settings_.limitFrames) {
    ++overflows_;
    out.clearQueue = true;
    Restart(out);
  } else {
    averageDepth_ += (static_cast<double>(queuedFrames) - averageDepth_) * kDepthSmoothing;
    const double target = static_cast<double>(settings_.targetFrames);
    const double error = (averageDepth_ - target) / target;
    // The learnt difference stays within what the ratio may do, so it cannot
    // wind up while the ratio is at its limit.
    learnt_ = std::clamp(learnt_ + kIntegralPerCall * error, -kMaxStretch, kMaxStretch);
    ratio_ = 1.0 - std::clamp(kProportional * error + learnt_, -kMaxStretch, kMaxStretch);
  }
  for (const std::int16_t sample : mono) {
    out.stereo.push_back(sample);
    out.stereo.push_back(sample);
  }
}

}  // namespace hosts::sdl
