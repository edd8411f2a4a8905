// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/sine_fit.h"

#include <cmath>
#include <numbers>

namespace testsupport {
namespace {

// Fits a cosine and a sine of one known frequency to the samples, so their phase need not be
// known; both public overloads share this single pass of sums.
template <typename Sample>
SineFit Fit(std::span<const Sample> y, double cyclesPerSample) {
  const double step = 2 * std::numbers::pi * cyclesPerSample;
  double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0, yy = 0;
  for (std::size_t n = 0; n < y.size(); ++n) {
    const double c = std::cos(step * static_cast<double>(n));
    const double s = std::sin(step * static_cast<double>(n));
    const double v = static_cast<double>(y[n]);
    cc += c * c;
    ss += s * s;
    cs += c * s;
    yc += v * c;
    ys += v * s;
    yy += v * v;
  }
  // The normal equations of y ~ a cos + b sin.
  const double det = cc * ss - cs * cs;
  const double a = (yc * ss - ys * cs) / det;
  const double b = (ys * cc - yc * cs) / det;
  const double count = static_cast<double>(y.size());
  // Energy of the fitted wave; the cross term counts when the samples don't span whole cycles.
  const double tone = a * a * cc + b * b * ss + 2 * a * b * cs;
  // The residual is orthogonal to the fit, so energies subtract. Over whole cycles, a = 3 and b =
  // 4 give amplitude 5, tone power 12.5.
  return {std::hypot(a, b), tone / count, (yy - tone) / count};
}

}  // namespace

SineFit FitSine(std::span<const float> samples, double cyclesPerSample) {
  return Fit(samples, cyclesPerSample);
}

// Samples aren't scaled to 1.0, so amplitude is in integer steps.
SineFit FitSine(std::span<const std::int16_t> samples, double cyclesPerSample) {
  return Fit(samples, cyclesPerSample);
}

}  // namespace testsupport
