// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/picture/artwork.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tools/picture/geometry.h"
#include "tools/picture/glyphs.h"

namespace tools::picture {
namespace {

// Defines the picture as a function of position and samples it into pixels. The shape functions
// give a colour where they cover a point and nullopt elsewhere, so in Sample the later shapes
// paint over the earlier ones, on top of the summed light of aurora and stars. The word and its
// bevels come from a signed distance that is negative inside the letters. RenderArtwork prepares
// the stars and glint centres once, then averages a 4×4 grid of samples per pixel. Colour channels
// run from 0 to 62, and y grows downwards.
constexpr Vec2 kCentre{152.5, 100.0};
constexpr int kSamplesPerAxis = 4;

// --- light ------------------------------------------------------------------

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

double Dot3(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalise(Vec3 v) {
  const double length = std::sqrt(Dot3(v, v));
  return {v.x / length, v.y / length, v.z / length};
}

// Light from the upper left, towards the viewer.
const Vec3 kLight = Normalise({-0.55, -0.75, 0.55});
// The viewer looks along z, so adding 1 to the unit light's z and normalising gives the direction
// midway between light and viewer. It must stay below kLight, which has to be initialised first.
const Vec3 kHalfway = Normalise({kLight.x, kLight.y, kLight.z + 1.0});

double Diffuse(Vec3 normal) { return std::max(0.0, Dot3(normal, kLight)); }
// Each squaring doubles the exponent: 4 squarings raise the cosine to the 16th power and 5 to the
// 32nd, which tightens the highlight.
double Specular(Vec3 normal, int squarings) {
  double s = std::max(0.0, Dot3(normal, kHalfway));
  for (int i = 0; i < squarings; ++i) {
    s *= s;
  }
  return s;
}

// Blends between evenly spaced stops, of which there must be at least two. With four stops, t =
// 0.5 gives position 1.5, halfway between the second and third. At t = 1 the segment is held to
// the last pair, so the read never runs past the end.
Rgb Gradient(std::initializer_list<Rgb> stops, double t) {
  const auto count = static_cast<double>(stops.size() - 1);
  const double position = Clamp01(t) * count;
  const auto segment = std::min(static_cast<std::size_t>(position), stops.size() - 2);
  return MixRgb(stops.begin()[segment], stops.begin()[segment + 1],
                position - static_cast<double>(segment));
}

constexpr Rgb kWhite{62, 62, 62};

// --- the word ----------------------------------------------------------------

constexpr std::string_view kWord = "AURORA";
constexpr double kAdvance = 40.0;
constexpr double kSlant = 0.2;  // the top of each letter leans right
constexpr double kWordTop = kCentre.y - kGlyphHalfHeight;
constexpr double kBevelWidth = 2.6;
constexpr Vec2 kExtrudeDirection{0.6, 0.8};
constexpr double kExtrudeDepth = 3.5;

// Spreads the six letters evenly about the centre: the offsets run from -2.5 to 2.5 advances, so
// the first letter sits at 52.5 and the last at 252.5.
double LetterCentreX(std::size_t i) {
  return kCentre.x +
         (static_cast<double>(i) - (static_cast<double>(kWord.size()) - 1.0) / 2.0) * kAdvance;
}

double WordDistance(Vec2 p) {
  double best = 1e9;
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    Vec2 local = p - Vec2{LetterCentreX(i), kCentre.y};
    // Skips letters too far away to matter; a point far from all of them gets 1e9. The box is
    // tested before slanting, and its margin of 12 has to cover the 4.6 pixels by which the slant
    // shifts a letter's top and bottom.
    if (std::abs(local.x) > kGlyphHalfWidth + 12.0 || std::abs(local.y) > kGlyphHalfHeight + 12.0) {
      continue;
    }
    // Shearing the sample point the opposite way slants the letter: above the middle y is
    // negative, so the lookup moves left and the shape appears moved right. The result is then no
    // longer an exact distance, though its sign still holds.
    local.x += kSlant * local.y;
    best = std::min(best, GlyphDistance(kWord[i], local));
  }
  return best;
}

// Unit vector pointing out of the letters, from central differences of the distance field. It
// costs four WordDistance calls, so callers rule out distant points first. Where the differences
// cancel it points straight up instead of dividing by zero.
Vec2 WordGradient(Vec2 p) {
  constexpr double h = 0.35;
  const double dx = WordDistance(p + Vec2{h, 0.0}) - WordDistance(p - Vec2{h, 0.0});
  const double dy = WordDistance(p + Vec2{0.0, h}) - WordDistance(p - Vec2{0.0, h});
  const double length = std::sqrt(dx * dx + dy * dy);
  return length > 0.0 ? Vec2{dx / length, dy / length} : Vec2{0.0, -1.0};
}

// A cheap box test ahead of the costly distance calls. It reaches 128 pixels sideways and 31 up
// and down, which must keep covering the slanted letters (about 122 and 23) plus their extrusion.
bool NearWord(Vec2 p) {
  return std::abs(p.y - kCentre.y) < kGlyphHalfHeight + 8.0 &&
         std::abs(p.x - kCentre.x) < kAdvance * 3.0 + 8.0;
}

// The classic chrome look: the face mirrors a sky above a low horizon and
// dark ground below it that warms towards the viewer.
Rgb ChromeFace(Vec2 p) {
  // Runs from 0 at the top of the letters to 1 at their baseline; the horizon ripples between 0.52
  // and 0.58.
  const double v = (p.y - kWordTop) / (2.0 * kGlyphHalfHeight);
  const double horizon = 0.55 + 0.03 * Sine(p.x * 0.045);
  // Both gradients start at the horizon and run away from it, so the first stop of each list is
  // the colour that meets the horizon: pale sky above, near-black ground below.
  if (v < horizon) {
    return Gradient({{56, 61, 62}, {30, 45, 60}, {12, 24, 48}, {5, 10, 32}},
                    (horizon - v) / horizon);
  }
  return Gradient({{7, 3, 1}, {24, 11, 2}, {46, 25, 5}, {60, 46, 16}, {62, 58, 36}},
                  (v - horizon) / (1.0 - horizon));
}

std::optional<Rgb> WordFace(Vec2 p) {
  if (!NearWord(p)) {
    return std::nullopt;
  }
  const double distance = WordDistance(p);
  if (distance >= 0.0) {
    return std::nullopt;
  }
  const double depth = -distance;
  const Vec2 outward = WordGradient(p);
  if (depth < kBevelWidth) {
    // A rounded bevel: steep at the outline, flattening towards the face.
    const double slope = 1.7 * (1.0 - depth / kBevelWidth) + 0.15;
    const Vec3 normal = Normalise({outward.x * slope, outward.y * slope, 1.0});
    const double light = Diffuse(normal);
    const Rgb metal =
        Gradient({{3, 5, 14}, {10, 18, 36}, {34, 44, 58}, {58, 61, 62}}, light * light);
    return metal + kWhite * (0.8 * Specular(normal, 4));
  }
  Rgb face = ChromeFace(p);
  // A hairline catch-light where the bevel meets the face on the lit side.
  const double facingLight = -(outward.x * kLight.x + outward.y * kLight.y);
  if (depth < kBevelWidth + 0.8 && facingLight < 0.0) {
    face = MixRgb(face, kWhite, 0.6 * std::min(1.0, -facingLight * 1.5));
  }
  return face;
}

// Steps back along the extrusion in half-pixel steps and stops at the first one that lands in a
// letter. The nearest step gives the lightest violet, and the deepest, at 3.5, the darkest. Points
// inside the letters can match too, which is why Sample paints WordFace afterwards.
std::optional<Rgb> WordSide(Vec2 p) {
  if (!NearWord(p)) {
    return std::nullopt;
  }
  for (double depth = 0.5; depth <= kExtrudeDepth + 1e-9; depth += 0.5) {
    const Vec2 source = p - kExtrudeDirection * depth;
    if (WordDistance(source) < 0.0) {
      const double fade = 1.0 - depth / kExtrudeDepth;
      return Gradient({{3, 1, 6}, {14, 3, 25}, {30, 10, 40}}, 0.2 + 0.6 * fade);
    }
  }
  return std::nullopt;
}

// Star glints on a few bevel corners, the kind of sparkle a lens should find.
std::array<Vec2, 3> GlintCentres() {
  // Takes offsets in the upright letter and applies the slant, the inverse of the shear in
  // WordDistance. At localY = -21 the point moves 4.2 pixels to the right.
  auto corner = [](std::size_t letter, double localX, double localY) {
    return Vec2{LetterCentreX(letter) + localX - kSlant * localY, kCentre.y + localY};
  };
  return {corner(0, -kGlyphHalfWidth + 5.0, -kGlyphHalfHeight + 2.0),
          corner(3, kGlyphHalfWidth - 4.0, -kGlyphHalfHeight + 3.0),
          corner(5, kGlyphHalfWidth - 1.5, kGlyphHalfHeight - 1.5)};
}

// Adds a round core to four tapering streaks: a long horizontal one, a vertical one at 0.7 of its
// length and two faint diagonals. The sum reaches 4 at the centre, so the caller has to cap it.
double GlintIntensity(Vec2 p, Vec2 centre, double armLength) {
  const Vec2 d = p - centre;
  auto arm = [](double along, double across, double length, double width) {
    const double a = Clamp01(1.0 - std::abs(along) / length);
    const double c = Clamp01(1.0 - std::abs(across) / width);
    return a * a * a * c;
  };
  const double r2 = Dot(d, d);
  const double falloff = 1.0 / (1.0 + r2 * 1.5);
  const double core = falloff * falloff;
  const double diagonalA = (d.x + d.y) * 0.7071;
  const double diagonalB = (d.x - d.y) * 0.7071;
  return core + arm(d.x, d.y, armLength, 0.75) + arm(d.y, d.x, armLength * 0.7, 0.75) +
         0.5 * arm(diagonalA, diagonalB, armLength * 0.35, 0.7) +
         0.5 * arm(diagonalB, diagonalA, armLength * 0.35, 0.7);
}

// --- the ring ------------------------------------------------------------------

constexpr double kRingRadius = 66.0;
constexpr double kRingHalfWidth = 3.6;
constexpr double kInnerLineRadius = 58.5;
constexpr int kTickCount = 48;

std::optional<Rgb> Ring(Vec2 p) {
  const Vec2 fromCentre = p - kCentre;
  const double r = Length(fromCentre);
  const double across = (r - kRingRadius) / kRingHalfWidth;
  // Within the tube r is at least 62.4, so dividing by it is fine, and across stays below 1, which
  // keeps the square root real and the normal at unit length.
  if (std::abs(across) < 1.0) {
    // Shaded as a tube: the normal turns from inward to outward across it.
    const Vec2 radial = fromCentre * (1.0 / r);
    const Vec3 normal{radial.x * across, radial.y * across, std::sqrt(1.0 - across * across)};
    const double light = Diffuse(normal);
    Rgb gold = Gradient({{6, 2, 0}, {26, 12, 2}, {48, 28, 6}, {60, 47, 18}}, 0.12 + 0.88 * light);
    // A fine groove along the middle of the tube.
    if (std::abs(across) < 0.12) {
      gold = gold * 0.55;
    }
    return gold + kWhite * (0.7 * Specular(normal, 5));
  }
  if (std::abs(r - kInnerLineRadius) < 0.45) {
    return Rgb{30, 15, 3};
  }
  // Spares most points the loop over 48 ticks. The outer limit must stay beyond the long ticks,
  // which end at 74.5 plus a half thickness of 0.65.
  if (r < kRingRadius + 5.0 || r > kRingRadius + 9.5) {
    return std::nullopt;
  }
  for (int k = 0; k < kTickCount; ++k) {
    const double angle = 2.0 * kPi * k / kTickCount;
    const Vec2 direction{Cosine(angle), Sine(angle)};
    const bool major = k % 4 == 0;
    const double outer = kRingRadius + (major ? 8.5 : 7.0);
    const Vec2 from = kCentre + direction * (kRingRadius + 5.5);
    const Vec2 to = kCentre + direction * outer;
    if (SegmentDistance(p, from, to) < (major ? 0.65 : 0.45)) {
      return major ? Rgb{60, 50, 24} : Rgb{44, 28, 8};
    }
  }
  return std::nullopt;
}

// Cut gems where the ring crosses the vertical axis, one facet per quadrant
// around a flat table.
std::optional<Rgb> Gem(Vec2 p) {
  constexpr Vec2 half{6.5, 8.5};
  for (const double y : {kCentre.y - kRingRadius, kCentre.y + kRingRadius}) {
    const Vec2 d = p - Vec2{kCentre.x, y};
    // Gives 0 at the gem's centre and 1 along a diamond outline 13 pixels wide and 17 high; up to
    // 0.42 is the flat table.
    const double shape = std::abs(d.x) / half.x + std::abs(d.y) / half.y;
    if (shape >= 1.0) {
      continue;
    }
    Vec3 normal{0.0, 0.0, 1.0};
    if (shape > 0.42) {
      normal = Normalise({d.x >= 0.0 ? 0.7 : -0.7, d.y >= 0.0 ? 0.55 : -0.55, 1.0});
    }
    const double light = Diffuse(normal);
    const Rgb violet = Gradient({{6, 1, 10}, {20, 5, 32}, {38, 14, 48}, {54, 34, 60}}, light);
    return violet + kWhite * (0.9 * Specular(normal, 5));
  }
  return std::nullopt;
}

// --- inside the ring -------------------------------------------------------------

constexpr double kInteriorRadius = 55.0;

Rgb Aurora(Vec2 p) {
  const double r = Length(p - kCentre);
  // The edges are given in falling order, so this is 1 up to radius 50 and fades to 0 at 55.
  const double inside = SmoothStep(kInteriorRadius, kInteriorRadius - 5.0, r);
  if (inside <= 0.0) {
    return {};
  }
  const double bottom = 71.0 + 3.5 * Sine(p.x * 0.07) + 2.0 * Sine(p.x * 0.19 + 1.0);
  constexpr double height = 30.0;
  const double up = (bottom - p.y) / height;  // 0 at the lower hem, 1 at the top
  if (up <= 0.0 || up >= 1.0) {
    return {};
  }
  // Folds of the curtain: rays that wander a little as they rise.
  const double folded = p.x + 5.0 * Sine(p.y * 0.09 + p.x * 0.021);
  // The weights add up so that the rays stay between 0 and 1.
  const double rays = 0.5 + 0.3 * Sine(folded * 1.1) + 0.2 * Sine(folded * 0.37 + 2.0);
  const double hem = SmoothStep(0.0, 0.05, up);
  const double fade = (1.0 - up) * (1.0 - up);
  const double intensity = hem * fade * rays * inside * 1.25;
  return Gradient({{36, 60, 46}, {12, 40, 26}, {4, 20, 22}, {14, 5, 26}}, up) * intensity;
}

struct Star {
  Vec2 centre;
  double radius;
  double brightness;
  bool sparkle;
};

// Stars at fixed pseudo-random places inside the ring, clear of the word and
// of the curtain's bright hem.
std::vector<Star> MakeStars() {
  std::vector<Star> stars;
  // A fixed seed makes the sky the same on every run. The layout depends on the order and number
  // of draws, so an added or moved call to next() rearranges the stars.
  std::uint32_t state = 0x2545F491u;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits give a value from 0 up to but not including 1; the low bits of such a
    // generator repeat with short periods.
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
  };
  while (stars.size() < 34) {
    const Vec2 centre{kCentre.x + (next() * 2.0 - 1.0) * kInteriorRadius,
                      kCentre.y + (next() * 2.0 - 1.0) * kInteriorRadius};
    const double radius = 0.3 + 0.3 * next();
    const double brightness = 0.5 + 0.5 * next();
    // A rejected place has already used its four draws, so testing before the radius and
    // brightness are drawn would change all that follows.
    if (Length(centre - kCentre) > kInteriorRadius - 6.0 || std::abs(centre.y - kCentre.y) < 31.0) {
      continue;
    }
    // Uses the count before the push, so stars 3, 10, 17, 24 and 31, counted from 0, sparkle.
    stars.push_back({centre, radius, brightness, stars.size() % 7 == 3});
  }
  return stars;
}

Rgb Stars(Vec2 p, const std::vector<Star>& stars) {
  Rgb light{};
  for (const Star& star : stars) {
    const Vec2 d = p - star.centre;
    // The box must stay larger than the 3.5-pixel sparkle arms, or their tips would be cut off.
    if (std::abs(d.x) > 4.0 || std::abs(d.y) > 4.0) {
      continue;
    }
    double intensity = SmoothStep(star.radius + 0.5, star.radius - 0.3, Length(d));
    if (star.sparkle) {
      intensity += 0.6 * Clamp01(1.0 - std::abs(d.x) / 3.5) * Clamp01(1.0 - std::abs(d.y) / 0.5);
      intensity += 0.6 * Clamp01(1.0 - std::abs(d.y) / 3.5) * Clamp01(1.0 - std::abs(d.x) / 0.5);
    }
    light = light + Rgb{48, 54, 62} * (intensity * star.brightness);
  }
  return light;
}

// --- small print ----------------------------------------------------------------

constexpr std::string_view kSmallPrint = "PRESS ANY KEY";
constexpr int kSmallPrintTop = 136;
constexpr int kFontWidth = 4;
constexpr int kFontHeight = 5;
constexpr int kFontAdvance = 5;

using GlyphRows = std::array<std::string_view, kFontHeight>;

// The small print's 4×5 letters; the lens shows them at twice the size.
const GlyphRows* FontRows(char c) {
  static constexpr GlyphRows kA = {".##.", "#..#", "####", "#..#", "#..#"};
  static constexpr GlyphRows kE = {"####", "#...", "###.", "#...", "####"};
  static constexpr GlyphRows kK = {"#..#", "#.#.", "##..", "#.#.", "#..#"};
  static constexpr GlyphRows kN = {"#..#", "##.#", "#.##", "#..#", "#..#"};
  static constexpr GlyphRows kP = {"###.", "#..#", "###.", "#...", "#..."};
  static constexpr GlyphRows kR = {"###.", "#..#", "###.", "#.#.", "#..#"};
  static constexpr GlyphRows kS = {".###", "#...", ".##.", "...#", "###."};
  static constexpr GlyphRows kY = {"#.#.", "#.#.", ".#..", ".#..", ".#.."};
  // A character without a pattern prints as a gap, so a new letter in kSmallPrint needs its rows
  // added here.
  switch (c) {
    case 'A':
      return &kA;
    case 'E':
      return &kE;
    case 'K':
      return &kK;
    case 'N':
      return &kN;
    case 'P':
      return &kP;
    case 'R':
      return &kR;
    case 'S':
      return &kS;
    case 'Y':
      return &kY;
    default:
      return nullptr;  // a space
  }
}

// Thirteen letters of advance 5, less the last blank column, are 64 pixels wide, so the text
// starts at 152 - 32 = 120.
constexpr int SmallPrintLeft() {
  return static_cast<int>(kCentre.x) -
         (static_cast<int>(kSmallPrint.size()) * kFontAdvance - 1) / 2;
}

std::optional<Rgb> SmallPrint(Vec2 p) {
  // Rounding down to whole pixels gives all samples of a pixel the same answer, which keeps the
  // letters crisp where the other shapes are smoothed.
  const int x = static_cast<int>(std::floor(p.x));
  const int y = static_cast<int>(std::floor(p.y));
  const int left = SmallPrintLeft();
  const int right = left + static_cast<int>(kSmallPrint.size()) * kFontAdvance - 1;
  const int row = y - kSmallPrintTop;
  if (row < 0 || row >= kFontHeight) {
    return std::nullopt;
  }
  if (x < left || x > right) {
    // Hairlines either side of the text, fading away from it.
    const double gap = x < left ? left - 3 - p.x : p.x - right - 4;
    if (row == kFontHeight / 2 && gap > 0.0 && gap < 16.0) {
      return Rgb{50, 30, 7} * (1.0 - gap / 16.0);
    }
    return std::nullopt;
  }
  const int column = x - left;
  const auto* rows = FontRows(kSmallPrint[static_cast<std::size_t>(column / kFontAdvance)]);
  // The fifth column of each advance is the space between letters.
  const int inGlyph = column % kFontAdvance;
  if (rows == nullptr || inGlyph >= kFontWidth ||
      (*rows)[static_cast<std::size_t>(row)][static_cast<std::size_t>(inGlyph)] != '#') {
    return std::nullopt;
  }
  return Gradient({{52, 58, 62}, {22, 38, 56}}, row / (kFontHeight - 1.0));
}

// --- composition ---------------------------------------------------------------

Rgb Sample(Vec2 p, const std::vector<Star>& stars, const std::array<Vec2, 3>& glints) {
  Rgb colour = Aurora(p) + Stars(p, stars);
  if (const auto ring = Ring(p)) {
    colour = *ring;
  }
  if (const auto gem = Gem(p)) {
    colour = *gem;
  }
  if (const auto print = SmallPrint(p)) {
    colour = *print;
  }
  if (const auto side = WordSide(p)) {
    colour = *side;
  }
  if (const auto face = WordFace(p)) {
    colour = *face;
  }
  double glint = 0.0;
  for (std::size_t i = 0; i < glints.size(); ++i) {
    glint += GlintIntensity(p, glints[i], i == 0 ? 14.0 : 10.0);
  }
  colour = colour + kWhite * std::min(glint, 1.0);
  // Highlights and glints add white on top of the base colour and can pass 62. Capping each sample
  // before averaging keeps one bright sample from outweighing its neighbours in an edge pixel.
  return {std::min(colour.r, 62.0), std::min(colour.g, 62.0), std::min(colour.b, 62.0)};
}

}  // namespace

std::vector<Rgb> RenderArtwork() {
  const std::vector<Star> stars = MakeStars();
  const std::array<Vec2, 3> glints = GlintCentres();
  std::vector<Rgb> pixels(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
  constexpr double weight = 1.0 / (kSamplesPerAxis * kSamplesPerAxis);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      Rgb sum{};
      for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
        for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
          // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel on both axes, symmetric
          // about its middle.
          const Vec2 p{x + (sx + 0.5) / kSamplesPerAxis, y + (sy + 0.5) / kSamplesPerAxis};
          sum = sum + Sample(p, stars, glints);
        }
      }
      pixels[static_cast<std::size_t>(y) * kPictureWidth + static_cast<std::size_t>(x)] =
          sum * weight;
    }
  }
  return pixels;
}

}  // namespace tools::picture
