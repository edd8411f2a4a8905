// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace testsupport {

// The sine at one frequency that best fits some samples (least squares), and
// what is left beside it. Powers are means over the samples, in the samples'
// units squared.
struct SineFit {
  double amplitude = 0;
  double tonePower = 0;
  double otherPower = 0;  // everything but the tone: noise, images, aliases
};

// `cyclesPerSample`: the frequency over the samples' rate.
SineFit FitSine(std::span<const float> samples, double cyclesPerSample);
SineFit FitSine(std::span<const std::int16_t> samples, double cyclesPerSample);

}  // namespace testsupport
