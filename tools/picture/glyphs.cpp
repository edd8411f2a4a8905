// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/picture/glyphs.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tools::picture {
namespace {

constexpr double kStroke = 9.0;
constexpr double kOuterRadius = 12.0;
constexpr double kInnerRadius = kOuterRadius - kStroke;
constexpr Vec2 kHalf{kGlyphHalfWidth, kGlyphHalfHeight};
constexpr Vec2 kCounterHalf{kGlyphHalfWidth - kStroke, kGlyphHalfHeight - kStroke};

double Subtract(double shape, double hole) { return std::max(shape, -hole); }

double LetterO(Vec2 p) {
  const double outer =
      RoundedBoxDistance(p, kHalf, {kOuterRadius, kOuterRadius, kOuterRadius, kOuterRadius});
  const double counter =
      RoundedBoxDistance(p, kCounterHalf, {kInnerRadius, kInnerRadius, kInnerRadius, kInnerRadius});
  return Subtract(outer, counter);
}

// An open-topped O; flipped upside down it is the arch of the A.
double LetterU(Vec2 p) {
  const double outer = RoundedBoxDistance(p, kHalf, {0.0, 0.0, kOuterRadius, kOuterRadius});
  // The counter runs out through the top edge.
  const double counter =
      RoundedBoxDistance(p - Vec2{0.0, -kStroke}, {kCounterHalf.x, kGlyphHalfHeight},
                         {0.0, 0.0, kInnerRadius, kInnerRadius});
  return Subtract(outer, counter);
}

double LetterA(Vec2 p) {
  const double arch = LetterU({p.x, -p.y});
  // The bar sits a little below the middle, where the eye expects it.
  const double bar = RoundedBoxDistance(p - Vec2{0.0, 4.0}, {kGlyphHalfWidth, 3.5}, {});
  const double outer = RoundedBoxDistance(p, kHalf, {kOuterRadius, kOuterRadius, 0.0, 0.0});
  return std::min(arch, std::max(bar, outer));
}

double LetterR(Vec2 p) {
  constexpr double bowlBottom = 4.0;
  const double stem = RoundedBoxDistance(p - Vec2{-kGlyphHalfWidth + kStroke / 2.0, 0.0},
                                         {kStroke / 2.0, kGlyphHalfHeight}, {});
  const Vec2 bowlCentre{0.0, (-kGlyphHalfHeight + bowlBottom) / 2.0};
  const Vec2 bowlHalf{kGlyphHalfWidth, (kGlyphHalfHeight + bowlBottom) / 2.0};
  const double bowl =
      RoundedBoxDistance(p - bowlCentre, bowlHalf, {0.0, kOuterRadius, 0.0, kOuterRadius});
  const double bowlCounter =
      RoundedBoxDistance(p - bowlCentre, {bowlHalf.x - kStroke, bowlHalf.y - kStroke},
                         {0.0, kInnerRadius, 0.0, kInnerRadius});
  // The leg starts inside the bowl and is cut flat by the baseline and the
  // right edge.
  const double leg =
      SegmentDistance(p, {-2.0, bowlBottom - kStroke / 2.0},
                      {kGlyphHalfWidth - kStroke / 2.0 + 1.5, kGlyphHalfHeight + 4.0}) -
      kStroke / 2.0;
  const double legCut = std::max(leg, std::max(p.y - kGlyphHalfHeight, p.x - kGlyphHalfWidth));
  return std::min({stem, Subtract(bowl, bowlCounter), legCut});
}

}  // namespace

double GlyphDistance(char letter, Vec2 p) {
  switch (letter) {
    case 'A':
      return LetterA(p);
    case 'O':
      return LetterO(p);
    case 'R':
      return LetterR(p);
    case 'U':
      return LetterU(p);
    default:
      throw std::invalid_argument(std::string("the logo face has no letter '") + letter + "'");
  }
}

}  // namespace tools::picture
