// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/picture/geometry.h"

namespace tools::picture {

double Sine(double radians) {
  const double turns = std::floor(radians / (2.0 * kPi) + 0.5);
  double x = radians - turns * 2.0 * kPi;  // now in [-pi, pi]
  // Fold onto [-pi/2, pi/2], where the series converges fast.
  if (x > kPi / 2.0) {
    x = kPi - x;
  } else if (x < -kPi / 2.0) {
    x = -kPi - x;
  }
  const double x2 = x * x;
  double term = x;
  double sum = x;
  for (int n = 1; n <= 8; ++n) {
    term *= -x2 / static_cast<double>((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

double SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const double t = Clamp01(Dot(p - a, ab) / Dot(ab, ab));
  return Length(p - (a + ab * t));
}

double RoundedBoxDistance(Vec2 p, Vec2 half, CornerRadii radii) {
  // y grows downwards, as on the screen.
  double r = 0.0;
  if (p.x >= 0.0) {
    r = p.y >= 0.0 ? radii.bottomRight : radii.topRight;
  } else {
    r = p.y >= 0.0 ? radii.bottomLeft : radii.topLeft;
  }
  const Vec2 q{std::abs(p.x) - half.x + r, std::abs(p.y) - half.y + r};
  const Vec2 outside{std::max(q.x, 0.0), std::max(q.y, 0.0)};
  return Length(outside) + std::min(std::max(q.x, q.y), 0.0) - r;
}

}  // namespace tools::picture
