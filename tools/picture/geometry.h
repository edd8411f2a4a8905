// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <cmath>

// Small 2-D helpers for the distance-field drawing. Only +, -, *, / and
// sqrt are used, whose results IEEE arithmetic fixes exactly, so the picture
// comes out byte for byte the same with any optimisation level; the sine
// below exists for the same reason.
namespace tools::picture {

struct Vec2 {
  double x = 0.0;
  double y = 0.0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
inline double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double Length(Vec2 a) { return std::sqrt(Dot(a, a)); }

inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double Mix(double a, double b, double t) { return a + (b - a) * t; }
inline double SmoothStep(double edge0, double edge1, double v) {
  const double t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

inline constexpr double kPi = 3.14159265358979323846;

// Sine by range reduction and a Taylor polynomial; accurate to about 1e-9,
// plenty for placing strokes on a 320×200 grid.
double Sine(double radians);
inline double Cosine(double radians) { return Sine(radians + kPi / 2.0); }

// Distance from p to the segment a–b.
double SegmentDistance(Vec2 p, Vec2 a, Vec2 b);

// Signed distance to an axis-aligned box of half size `half` centred on the
// origin, each corner rounded by its own radius (0 gives a sharp corner).
struct CornerRadii {
  double topLeft = 0.0;
  double topRight = 0.0;
  double bottomLeft = 0.0;
  double bottomRight = 0.0;
};
double RoundedBoxDistance(Vec2 p, Vec2 half, CornerRadii radii);

}  // namespace tools::picture
