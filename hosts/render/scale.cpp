// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/render/scale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace hosts::render {
namespace {

// Room a window's frame, title and the desktop's edges take, in pixels.
constexpr int kFrameAllowanceWidth = 32;
constexpr int kFrameAllowanceHeight = 64;

// Sixteen hundred wide gives a whole height in the monitor's shape: 1600 x 3 / 4 = 1200, with no
// rounding.
constexpr int kAspectShotWidth = 1600;
constexpr FrameSize kMonitorShape{4, 3};

std::size_t Area(FrameSize size) {
  return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
}

// The signs are tested before the area, because Area() casts to an unsigned type and a negative
// side would become a huge number, or two of them a plausible product.
void RequireSize(std::size_t actual, FrameSize size, const char* what) {
  if (size.width <= 0 || size.height <= 0 || actual != Area(size)) {
    throw std::invalid_argument(std::string(what) + " of " + std::to_string(size.width) + " x " +
                                std::to_string(size.height) + " does not match its " +
                                std::to_string(actual) + " bytes");
  }
}

// A blend of two 32-bit colours, `weight` / kFullWeight of `b`, each byte on
// its own: two bytes a multiplication, the even ones and the odd ones.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, int weight) {
  constexpr std::uint32_t kEvenBytes = 0x00FF00FF;
  const auto w = static_cast<std::uint32_t>(weight);
  const std::uint32_t v = static_cast<std::uint32_t>(kFullWeight) - w;
  // A byte times its weight, summed over both colours, is at most 255 x 256 = 65280, so it fits
  // the 16 bits between one even byte and the next and nothing carries over. Bytes 100 and 200 at
  // weight 64 give (100 x 192 + 200 x 64) >> 8 = 125. The shift divides by kFullWeight, so the two
  // weights must sum to 256.
  const std::uint32_t even = (((a & kEvenBytes) * v + (b & kEvenBytes) * w) >> 8) & kEvenBytes;
  // The odd bytes are moved down before the multiplication, which leaves each result in the upper
  // byte of its 16 bits, already where an odd byte belongs; masking replaces the shift.
  const std::uint32_t odd =
      (((a >> 8) & kEvenBytes) * v + ((b >> 8) & kEvenBytes) * w) & ~kEvenBytes;
  return even | odd;
}

// Blend() over whole rows, byte by byte in 16 bits: the compiler does many
// bytes at once with the plainest vector instructions. The rows never overlap.
void BlendRows(const std::uint32_t* above, const std::uint32_t* below, std::uint32_t* out,
               int count, int weight) {
  const auto* __restrict a = reinterpret_cast<const std::uint8_t*>(above);
  const auto* __restrict b = reinterpret_cast<const std::uint8_t*>(below);
  auto* __restrict o = reinterpret_cast<std::uint8_t*>(out);
  const auto w = static_cast<std::uint16_t>(weight);
  const auto v = static_cast<std::uint16_t>(kFullWeight - weight);
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(std::uint32_t);
  for (std::size_t i = 0; i < bytes; ++i) {
    // The sum is at most 65280, so 16 bits hold it. It truncates exactly as Blend() does, so a row
    // blended here equals one that DrawBlendedRow() makes from the same colours.
    o[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * v + b[i] * w) >> 8);
  }
}

// Every byte of the pixels through a level table.
void ApplyLevels(std::uint32_t* pixels, int count, const std::array<std::uint8_t, 256>& levels) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(pixels);
  const std::size_t total = static_cast<std::size_t>(count) * sizeof(std::uint32_t);
  for (std::size_t i = 0; i < total; ++i) bytes[i] = levels[bytes[i]];
}

constexpr FrameSize kTextPicture{kTextWidth, kTextHeight};
constexpr FrameSize kGraphicsPicture{320, 200};

// The whole multiple of `unit`, at least 1, whose length is nearest `wanted`
// by their ratio: k or k + 1 around it, k when wanted^2 <= k (k + 1) unit^2.
int NearestMultipleByRatio(std::int64_t wanted, int unit) {
  // Comparing squares finds the nearer by ratio without floating point: the turning point is the
  // geometric mean of k and k + 1 units. With 1067 wanted and a unit of 720, k is 1 and 1067^2 =
  // 1138489 exceeds 2 x 720^2 = 1036800, so the answer is 2. A length below one unit still gets 1.
  const std::int64_t below = std::max<std::int64_t>(1, wanted / unit);
  return static_cast<int>(wanted * wanted <= below * (below + 1) * unit * unit ? below : below + 1);
}

// When the spare space is odd, the extra pixel goes to the right or the bottom: 5 spare columns
// leave 2 on the left and 3 on the right.
Rect Centred(FrameSize window, int width, int height) {
  return {(window.width - width) / 2, (window.height - height) / 2, width, height};
}

// The width a picture `height` tall has in the shape it is shown in.
std::int64_t WantedWidth(int height, FrameSize native, bool squarePixels) {
  const FrameSize shape = PictureShape(native, squarePixels);
  // Adding half the divisor rounds to the nearest pixel. For a height of 400 the 4:3 width is
  // (1600 + 1) / 3 = 533; with square pixels the text picture's is 720.
  return (static_cast<std::int64_t>(height) * shape.width + shape.height / 2) / shape.height;
}

}  // namespace

// Only the ratio of the result matters to its callers here, so 4 x 3 serves as well as a size in
// pixels.
FrameSize PictureShape(FrameSize native, bool squarePixels) {
  return squarePixels ? native : kMonitorShape;
}

Rect PictureRect(FrameSize window, FrameSize native, bool squarePixels) {
  const FrameSize shape = PictureShape(native, squarePixels);
  // Cross products compare the two ratios in whole numbers, 64 bits wide. A 1920 x 1080 window at
  // 4:3 gives 5760 against 4320, so the height decides: the picture is 1080 tall, (4320 + 1) / 3 =
  // 1440 wide, and starts at x = 240.
  const std::int64_t byWidth = static_cast<std::int64_t>(window.width) * shape.height;
  const std::int64_t byHeight = static_cast<std::int64_t>(window.height) * shape.width;
  Rect rect;
  if (byWidth <= byHeight) {
    // The window is narrower than the picture: bars above and below.
    rect.width = window.width;
    rect.height = static_cast<int>((byWidth + shape.width / 2) / shape.width);
  } else {
    rect.height = window.height;
    rect.width = static_cast<int>((byHeight + shape.height / 2) / shape.height);
  }
  rect.x = (window.width - rect.width) / 2;
  rect.y = (window.height - rect.height) / 2;
  return rect;
}

// Looks for one height that is a whole multiple in both modes, tallest first, so that the picture
// keeps its height when the mode changes. If no text multiple fits, whole multiples of mode 13h
// alone are tried, and last the largest picture of the right shape at whatever ratio it takes.
IntegerPictures IntegerPicturesFor(FrameSize window, bool squarePixels) {
  const int fittingGraphics = window.width / kGraphicsPicture.width;
  for (int down = window.height / kTextPicture.height; down >= 1; --down) {
    // A multiple of 400 is also a multiple of mode 13h's 200 rows, so this height suits both
    // pictures.
    const int height = kTextPicture.height * down;
    const int across =
        NearestMultipleByRatio(WantedWidth(height, kTextPicture, squarePixels), kTextPicture.width);
    const int width = kTextPicture.width * across;
    // Too wide at this height, so a lower multiple is tried, whose nearest width may be smaller.
    if (width > window.width) continue;
    // Mode 13h's width nearest text's (or its own shape's), of those that fit.
    const std::int64_t aim = squarePixels ? WantedWidth(height, kGraphicsPicture, true)
                                          : static_cast<std::int64_t>(width);
    const std::int64_t fourByThree = WantedWidth(height, kGraphicsPicture, false);
    // One is a valid start: the text picture fits, is at least 720 wide, and so leaves room for
    // 320.
    int graphicsAcross = 1;
    for (int k = 2; k <= fittingGraphics; ++k) {
      const std::int64_t candidate = static_cast<std::int64_t>(k) * kGraphicsPicture.width;
      const std::int64_t best = static_cast<std::int64_t>(graphicsAcross) * kGraphicsPicture.width;
      const std::int64_t apart = std::abs(candidate - aim);
      const std::int64_t bestApart = std::abs(best - aim);
      // A tie goes to the width nearer 4:3. In a 1600 x 1200 window without square pixels, text is
      // 1440 x 1200; 1280 and 1600 are both 160 away from that, and 1600 wins because it is the
      // 4:3 width itself.
      if (apart < bestApart || (apart == bestApart &&
                                std::abs(candidate - fourByThree) < std::abs(best - fourByThree))) {
        graphicsAcross = k;
      }
    }
    return {Centred(window, width, height),
            Centred(window, kGraphicsPicture.width * graphicsAcross, height)};
  }
  // Reached when no whole multiple of the text picture fits. In a 640 x 480 window at 4:3, text
  // would need 720 columns, while mode 13h goes in at 640 x 400.
  for (int down = window.height / kGraphicsPicture.height; down >= 1; --down) {
    const int height = kGraphicsPicture.height * down;
    const int across = NearestMultipleByRatio(WantedWidth(height, kGraphicsPicture, squarePixels),
                                              kGraphicsPicture.width);
    if (across > fittingGraphics) continue;
    const Rect graphics = Centred(window, kGraphicsPicture.width * across, height);
    // Text has no whole multiple here. At 4:3 it fills the same rectangle as mode 13h, so the
    // picture stays put when the mode changes; with square pixels the two shapes differ, and text
    // gets the largest rectangle of its own.
    return {squarePixels ? PictureRect(window, kTextPicture, true) : graphics, graphics};
  }
  return {PictureRect(window, kTextPicture, squarePixels),
          PictureRect(window, kGraphicsPicture, squarePixels)};
}

Rect PictureRectFor(Scaling scaling, FrameSize window, FrameSize native, bool squarePixels) {
  if (scaling != Scaling::kInteger) return PictureRect(window, native, squarePixels);
  const IntegerPictures pictures = IntegerPicturesFor(window, squarePixels);
  // Any native size other than the text picture's is treated as mode 13h.
  return native == kTextPicture ? pictures.text : pictures.graphics;
}

int SharpMultiple(int sourceLength, int destinationLength) {
  // Division rounded up, so the repeated source is at least as long as the destination: 320 to
  // 1440 gives 5, hence 1600. SharpAxis() relies on this to keep its positions from going
  // negative. The source length must not be zero.
  return std::max(1, (destinationLength + sourceLength - 1) / sourceLength);
}

// Samples the source as if each pixel were first repeated a whole number of times and the result
// then scaled down linearly, which confines blending to the edges between source pixels. From 2
// pixels to 3, the multiple is 2 and the samples are pixel 0 alone, half of each, and pixel 1
// alone.
std::vector<AxisSample> SharpAxis(int sourceLength, int destinationLength) {
  const std::int64_t multiple = SharpMultiple(sourceLength, destinationLength);
  const std::int64_t repeated = multiple * sourceLength;
  const std::int64_t twice = 2 * static_cast<std::int64_t>(destinationLength);
  std::vector<AxisSample> samples(static_cast<std::size_t>(destinationLength));
  for (int d = 0; d < destinationLength; ++d) {
    // The centre of destination pixel d in the repeated source, less half a
    // pixel, in units of 1 / (2 x destination): never negative, as the
    // repeated source is at least as long as the destination.
    const std::int64_t position =
        (2 * static_cast<std::int64_t>(d) + 1) * repeated - destinationLength;
    const std::int64_t left = position / twice;
    // The clamp keeps the right neighbour inside the repeated source at its far end; there both
    // neighbours belong to the last source pixel and no blend results.
    const std::int64_t right = std::min(left + 1, repeated - 1);
    AxisSample sample{static_cast<int>(left / multiple), 0};
    // Two neighbours that repeat the same source pixel have the same colour, so the weight stays
    // 0. A weight other than 0 therefore implies that pixel first + 1 exists, which the drawing
    // code reads without a check.
    if (right / multiple != left / multiple) {
      sample.weight = static_cast<int>(((position % twice) * kFullWeight + twice / 2) / twice);
    }
    // Rounding can bring the weight up to the whole of the second pixel. Written as that pixel
    // alone, it counts as unblended, which the weight tests in Scaler32 depend on.
    if (sample.weight == kFullWeight) sample = {sample.first + 1, 0};
    samples[static_cast<std::size_t>(d)] = sample;
  }
  return samples;
}

std::vector<AxisSample> NearestAxis(int sourceLength, int destinationLength) {
  std::vector<AxisSample> samples(static_cast<std::size_t>(destinationLength));
  for (int d = 0; d < destinationLength; ++d) {
    // Weight 0 throughout gives nearest scaling the same form as the sharp one, so Scaler32 draws
    // both with the same code.
    samples[static_cast<std::size_t>(d)] = {NearestSource(d, destinationLength, sourceLength), 0};
  }
  return samples;
}

// Below two rows for each scan line there is no room for a lit half and a gap.
bool ScanLinesShow(int pictureHeight) { return pictureHeight >= 2 * kScanLines; }

std::vector<int> ScanLineLitShares(int pictureHeight) {
  // An empty result tells Scaler32 to leave out shading altogether.
  if (!ScanLinesShow(pictureHeight)) return {};
  // In units of 1 / pictureHeight of a half line: a row is 2 x kScanLines
  // units long, half lines alternate lit and gap, starting lit.
  const std::int64_t halfLine = pictureHeight;
  auto litBefore = [halfLine](std::int64_t unit) {
    return unit / (2 * halfLine) * halfLine + std::min(unit % (2 * halfLine), halfLine);
  };
  constexpr std::int64_t kRowUnits = 2 * kScanLines;
  std::vector<int> shares(static_cast<std::size_t>(pictureHeight));
  for (int y = 0; y < pictureHeight; ++y) {
    const std::int64_t lit = litBefore((y + 1) * kRowUnits) - litBefore(y * kRowUnits);
    shares[static_cast<std::size_t>(y)] =
        static_cast<int>((lit * kFullWeight + kRowUnits / 2) / kRowUnits);
  }
  return shares;
}

std::array<std::uint8_t, 256> ScanLineLevels(int litShare) {
  std::array<std::uint8_t, 256> levels{};
  for (int level = 0; level < 256; ++level) {
    const int lit =
        std::min(255, (level * (kFullWeight + kScanLineBoost) + kFullWeight / 2) / kFullWeight);
    // The gap loses what the lit half gains, so the two average to the original level. Where lit
    // is clipped at 255 the gap loses less, and level 255 stays 255 in both. The gap stays at or
    // above zero as long as kScanLineBoost does not exceed kFullWeight.
    const int gap = 2 * level - lit;
    levels[static_cast<std::size_t>(level)] = static_cast<std::uint8_t>(
        (lit * litShare + gap * (kFullWeight - litShare) + kFullWeight / 2) / kFullWeight);
  }
  return levels;
}

FrameSize WindowSizeForScale(int scale) {
  return {kBaseWindowSize.width * scale, kBaseWindowSize.height * scale};
}

int DefaultWindowScale(FrameSize usableDesktop) {
  const int byWidth = (usableDesktop.width - kFrameAllowanceWidth) / kBaseWindowSize.width;
  const int byHeight = (usableDesktop.height - kFrameAllowanceHeight) / kBaseWindowSize.height;
  // A desktop too small for even one base window, where the quotients may be zero or negative,
  // still gets scale 1.
  return std::max(1, std::min(byWidth, byHeight));
}

FrameSize AspectShotSize(FrameSize native, bool squarePixels) {
  if (!squarePixels) {
    return {kAspectShotWidth, kAspectShotWidth * kMonitorShape.height / kMonitorShape.width};
  }
  // Whole multiples keep the pixels even: 320 x 200 becomes 1600 x 1000, and 720 x 400 becomes
  // 1440 x 800. A picture wider than the shot keeps its own size.
  const int multiple = std::max(1, kAspectShotWidth / native.width);
  return {native.width * multiple, native.height * multiple};
}

void ScaleNearest(std::span<const std::uint8_t> source, FrameSize sourceSize,
                  std::span<std::uint8_t> destination, FrameSize destinationSize) {
  RequireSize(source.size(), sourceSize, "a source");
  RequireSize(destination.size(), destinationSize, "a destination");
  // The column lookup is the same for every row, so it is worked out once and the inner loop only
  // follows the table.
  std::vector<int> columns(static_cast<std::size_t>(destinationSize.width));
  for (int x = 0; x < destinationSize.width; ++x) {
    columns[static_cast<std::size_t>(x)] =
        NearestSource(x, destinationSize.width, sourceSize.width);
  }
  for (int y = 0; y < destinationSize.height; ++y) {
    const std::uint8_t* from = source.data() + static_cast<std::size_t>(NearestSource(
                                                   y, destinationSize.height, sourceSize.height)) *
                                                   static_cast<std::size_t>(sourceSize.width);
    std::uint8_t* to = destination.data() + static_cast<std::size_t>(y) *
                                                static_cast<std::size_t>(destinationSize.width);
    for (int x = 0; x < destinationSize.width; ++x)
      to[x] = from[columns[static_cast<std::size_t>(x)]];
  }
}

// Builds everything that depends on sizes but not on pixels or colours, and keeps it until the
// source size or the rectangle changes, so that successive frames of one size pay for it once.
void Scaler32::PrepareMaps(FrameSize sourceSize, Rect picture) {
  if (sourceSize == mappedSource_ && picture == mappedPicture_) return;
  mappedSource_ = sourceSize;
  mappedPicture_ = picture;
  const bool nearest = scaling_ == Scaling::kNearest;
  columns_ = nearest ? NearestAxis(sourceSize.width, picture.width)
                     : SharpAxis(sourceSize.width, picture.width);
  rows_ = nearest ? NearestAxis(sourceSize.height, picture.height)
                  : SharpAxis(sourceSize.height, picture.height);
  shades_ = scanLines_ ? ScanLineLitShares(picture.height) : std::vector<int>{};
  levels_.clear();
  // One table for each distinct share, not for each row: at 1200 rows the shares repeat every
  // three rows, so three tables do. shadeRow in Draw() finds its table here by share.
  for (const int share : shades_) {
    if (std::none_of(levels_.begin(), levels_.end(),
                     [share](const auto& entry) { return entry.first == share; })) {
      levels_.emplace_back(share, ScanLineLevels(share));
    }
  }
  columnsBlend_ = std::any_of(columns_.begin(), columns_.end(),
                              [](const AxisSample& sample) { return sample.weight != 0; });
  // Not zero only when each column shows one source pixel and the width is a whole multiple, which
  // lets DrawRow() take its shorter paths. A picture narrower than the source leaves a remainder
  // and gets 0.
  repeat_ = !columnsBlend_ && picture.width % sourceSize.width == 0
                ? picture.width / sourceSize.width
                : 0;
  // These two tables turn a changed source span [b, e) into destination columns [firstShowing_[b],
  // firstAfter_[e]), counting columns that blend in a changed pixel. With 2 pixels drawn as 3,
  // source span [1, 2) becomes [1, 3): the blended column and pixel 1's own. The extra entry is
  // for an end equal to the width. The samples run in ascending order, so both counters only move
  // forward.
  firstShowing_.resize(static_cast<std::size_t>(sourceSize.width) + 1);
  firstAfter_.resize(static_cast<std::size_t>(sourceSize.width) + 1);
  int showing = 0;
  int after = 0;
  for (int s = 0; s <= sourceSize.width; ++s) {
    auto last = [&](int x) {
      const AxisSample& sample = columns_[static_cast<std::size_t>(x)];
      return sample.first + (sample.weight != 0 ? 1 : 0);
    };
    while (showing < picture.width && last(showing) < s) ++showing;
    while (after < picture.width && columns_[static_cast<std::size_t>(after)].first < s) ++after;
    firstShowing_[static_cast<std::size_t>(s)] = showing;
    firstAfter_[static_cast<std::size_t>(s)] = after;
  }
}

void Scaler32::DrawRow(const std::uint8_t* in, const std::array<std::uint32_t, 256>& colours,
                       std::uint32_t* out, int from, int to) const {
  // Here `out` is the picture's left edge, and `from` and `to` count the picture's columns, not
  // the target's.
  if (repeat_ == 0) {
    for (int x = from; x < to; ++x) {
      const AxisSample& column = columns_[static_cast<std::size_t>(x)];
      const std::uint32_t colour = colours[in[column.first]];
      out[x] =
          column.weight == 0 ? colour : Blend(colour, colours[in[column.first + 1]], column.weight);
    }
    return;
  }
  // A whole multiple across (mode 13h at 640 or 1280 wide): each pixel's colour
  // is looked up once and stored the number of times it repeats; `from` and
  // `to` then fall on source pixels' edges.
  if (repeat_ == 2) {
    int s = from / 2;
    // Four source pixels, eight destination pixels, a step: half the stores.
    for (; s + 4 <= to / 2; s += 4) {
      std::uint32_t eight[8];
      for (int i = 0; i < 4; ++i) eight[2 * i] = eight[2 * i + 1] = colours[in[s + i]];
      std::memcpy(out + 2 * s, eight, sizeof eight);
    }
    // The source pixels left over when the span is not a multiple of four.
    for (; s < to / 2; ++s) out[2 * s] = out[2 * s + 1] = colours[in[s]];
    return;
  }
  for (int s = from / repeat_; s < to / repeat_; ++s) {
    std::fill_n(out + static_cast<std::ptrdiff_t>(s) * repeat_, repeat_, colours[in[s]]);
  }
}

void Scaler32::DrawBlendedRow(const std::uint8_t* upper, const std::uint8_t* lower, int weight,
                              const std::array<std::uint32_t, 256>& colours, std::uint32_t* out,
                              int from, int to) const {
  // Blends across first and then down, the order that results from blending two finished rows, so
  // Draw() may use either way for a row and get the same pixels.
  for (int x = from; x < to; ++x) {
    const AxisSample& column = columns_[static_cast<std::size_t>(x)];
    std::uint32_t above = colours[upper[column.first]];
    std::uint32_t below = colours[lower[column.first]];
    if (column.weight != 0) {
      above = Blend(above, colours[upper[column.first + 1]], column.weight);
      below = Blend(below, colours[lower[column.first + 1]], column.weight);
    }
    out[x] = Blend(above, below, weight);
  }
}

void Scaler32::NoteDrawn(int y, int from, int to) {
  // Joins a row to the band directly above it, so rows must be noted from top to bottom. The band
  // takes the union of the columns and may therefore cover pixels that were not drawn: columns [5,
  // 20) and then [15, 40) give x = 5, width 35, height 2.
  if (!drawn_.empty() && drawn_.back().y + drawn_.back().height == y) {
    Rect& band = drawn_.back();
    // The right edge is taken before band.x moves, since it is worked out from the old x and
    // width.
    const int right = std::max(band.x + band.width, to);
    band.x = std::min(band.x, from);
    band.width = right - band.x;
    ++band.height;
    return;
  }
  drawn_.push_back({from, y, to - from, 1});
}

// With `changed` empty, draws the whole target, bars included. Otherwise draws only what the
// changed source spans reach and leaves the rest, so `pixels` must still hold the previous picture
// at the same place, drawn with the same settings. The rectangles returned are in target
// coordinates and live in drawn_, which the next call clears.
const std::vector<Rect>& Scaler32::Draw(std::span<const std::uint8_t> source, FrameSize sourceSize,
                                        const std::array<std::uint32_t, 256>& colours,
                                        std::uint8_t* pixels, int pitchBytes, FrameSize target,
                                        Rect picture, std::uint32_t barColour,
                                        std::span<const Span> changed) {
  RequireSize(source.size(), sourceSize, "a source");
  if (picture.x < 0 || picture.y < 0 || picture.width <= 0 || picture.height <= 0 ||
      picture.x + picture.width > target.width || picture.y + picture.height > target.height ||
      pitchBytes < target.width * 4) {
    throw std::invalid_argument("the picture does not lie inside the target");
  }
  if (!changed.empty() && changed.size() != static_cast<std::size_t>(sourceSize.height)) {
    throw std::invalid_argument("one changed span per source row is needed");
  }
  PrepareMaps(sourceSize, picture);
  drawn_.clear();
  auto row = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitchBytes);
  };
  auto sourceRowData = [&](int sourceRow) {
    return source.data() +
           static_cast<std::size_t>(sourceRow) * static_cast<std::size_t>(sourceSize.width);
  };

  // Draws destination row y, columns [from, to) of the picture, when it shows
  // one source row alone; a row like the one above is copied from it (but
  // not with scan lines, which shade each row its own way).
  int pureAbove = -1;  // the source row the row above shows alone, or -1
  auto drawPureRow = [&](int y, int from, int to) {
    const AxisSample& sample = rows_[static_cast<std::size_t>(y)];
    std::uint32_t* out = row(picture.y + y) + picture.x;
    // The copy reads only columns that were just drawn: two rows showing the same source row alone
    // get their span from the same entry of `changed`, so `from` and `to` agree.
    if (sample.first == pureAbove && shades_.empty()) {
      std::memcpy(out + from, row(picture.y + y - 1) + picture.x + from,
                  static_cast<std::size_t>(to - from) * sizeof(std::uint32_t));
    } else {
      DrawRow(sourceRowData(sample.first), colours, out, from, to);
    }
    pureAbove = sample.first;
  };
  // A row between two source rows, once the rows that show them alone are
  // drawn: where those are its neighbours, the blend of theirs (drawn pixels,
  // no colours to look up), else of the source's.
  auto drawBlendedRow = [&](int y, int from, int to) {
    const AxisSample& sample = rows_[static_cast<std::size_t>(y)];
    std::uint32_t* out = row(picture.y + y) + picture.x;
    // In a partial draw a neighbour may have been drawn over fewer columns than this row, or not
    // at all; what it holds elsewhere is the previous picture, still right because nothing changed
    // there. With scan lines those older pixels would already be shaded, hence the test of
    // shades_.
    const bool betweenItsRows =
        shades_.empty() && y > 0 && y + 1 < picture.height &&
        rows_[static_cast<std::size_t>(y - 1)] == AxisSample{sample.first, 0} &&
        rows_[static_cast<std::size_t>(y + 1)] == AxisSample{sample.first + 1, 0};
    if (betweenItsRows) {
      const std::uint32_t* above = row(picture.y + y - 1) + picture.x;
      const std::uint32_t* below = row(picture.y + y + 1) + picture.x;
      BlendRows(above + from, below + from, out + from, to - from, sample.weight);
    } else {
      DrawBlendedRow(sourceRowData(sample.first), sourceRowData(sample.first + 1), sample.weight,
                     colours, out, from, to);
    }
  };
  auto shadeRow = [&](int y, int from, int to) {
    const int share = shades_[static_cast<std::size_t>(y)];
    // At half a share, lit and gap weigh the same and the table returns each level unchanged, so
    // the row is left as it is.
    if (share == kFullWeight / 2) return;
    const auto entry = std::find_if(levels_.begin(), levels_.end(),
                                    [share](const auto& levels) { return levels.first == share; });
    // The table is applied in place, so each pixel must pass through once after it is drawn;
    // shading the same span that was drawn ensures this.
    ApplyLevels(row(picture.y + y) + picture.x + from, to - from, entry->second);
  };
  // The rows that show one source row first, then those that blend two, and
  // the scan lines over both.
  auto drawRows = [&](std::span<const Span> columns) {
    for (int y = 0; y < picture.height; ++y) {
      const Span& span = columns[static_cast<std::size_t>(y)];
      if (span.Empty() || rows_[static_cast<std::size_t>(y)].weight != 0) {
        // A row left alone breaks the run of copies: the row above it may not
        // have been drawn across the span of the next.
        pureAbove = -1;
        continue;
      }
      drawPureRow(y, span.begin, span.end);
    }
    // A separate pass, because a blended row may read the finished row below it as well as the one
    // above.
    for (int y = 0; y < picture.height; ++y) {
      const Span& span = columns[static_cast<std::size_t>(y)];
      if (!span.Empty() && rows_[static_cast<std::size_t>(y)].weight != 0) {
        drawBlendedRow(y, span.begin, span.end);
      }
    }
    if (shades_.empty()) return;
    for (int y = 0; y < picture.height; ++y) {
      const Span& span = columns[static_cast<std::size_t>(y)];
      if (!span.Empty()) shadeRow(y, span.begin, span.end);
    }
  };

  rowColumns_.assign(static_cast<std::size_t>(picture.height), Span{0, picture.width});
  if (!changed.empty()) {
    for (int y = 0; y < picture.height; ++y) {
      const AxisSample& sample = rows_[static_cast<std::size_t>(y)];
      // A destination row has to be redrawn where either of the source rows it shows changed, so a
      // blended row takes the span from the first change to the last in both.
      Span span = changed[static_cast<std::size_t>(sample.first)];
      if (sample.weight != 0) {
        const Span& lower = changed[static_cast<std::size_t>(sample.first + 1)];
        if (span.Empty()) {
          span = lower;
        } else if (!lower.Empty()) {
          span = {std::min(span.begin, lower.begin), std::max(span.end, lower.end)};
        }
      }
      // Destination columns; none where only columns that scaling down
      // leaves out changed.
      rowColumns_[static_cast<std::size_t>(y)] =
          span.Empty()
              ? Span{}
              : Span{firstShowing_[static_cast<std::size_t>(std::max(span.begin, 0))],
                     firstAfter_[static_cast<std::size_t>(std::min(span.end, sourceSize.width))]};
    }
    drawRows(rowColumns_);
    // Rows are noted in a pass of their own, from top to bottom, because drawRows takes them out
    // of order and NoteDrawn() joins only successive rows.
    for (int y = 0; y < picture.height; ++y) {
      const Span& span = rowColumns_[static_cast<std::size_t>(y)];
      if (!span.Empty()) NoteDrawn(picture.y + y, picture.x + span.begin, picture.x + span.end);
    }
    return drawn_;
  }

  auto fill = [&](std::uint32_t* from, int count) { std::fill_n(from, count, barColour); };
  // The bars are filled around the picture, not under it, so no pixel is written as a bar and then
  // drawn over.
  for (int y = 0; y < picture.y; ++y) fill(row(y), target.width);
  for (int y = 0; y < picture.height; ++y) {
    std::uint32_t* line = row(picture.y + y);
    fill(line, picture.x);
    fill(line + picture.x + picture.width, target.width - picture.x - picture.width);
  }
  drawRows(rowColumns_);
  for (int y = picture.y + picture.height; y < target.height; ++y) fill(row(y), target.width);
  drawn_.push_back({0, 0, target.width, target.height});
  return drawn_;
}

// Gives for each row the columns from the first changed pixel to the last, in the form Draw()
// takes as `changed`. A pixel counts as changed when its index differs or when its index is among
// those in `recoloured`. Rows without a change get an empty span.
void ChangedSpans(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                  int width, std::span<const std::uint8_t> recoloured, std::vector<Span>& spans) {
  if (width <= 0 || before.size() != after.size() ||
      before.size() % static_cast<std::size_t>(width) != 0) {
    throw std::invalid_argument("the pictures to compare differ in size");
  }
  const auto rowBytes = static_cast<std::size_t>(width);
  spans.resize(before.size() / rowBytes);
  // Copying through memcpy allows reads at any address, since rows and spans need not start on a
  // multiple of eight.
  auto word = [](const std::uint8_t* p) {
    std::uint64_t value = 0;
    std::memcpy(&value, p, sizeof value);
    return value;
  };
  for (std::size_t r = 0; r < spans.size(); ++r) {
    const std::uint8_t* a = before.data() + r * rowBytes;
    const std::uint8_t* b = after.data() + r * rowBytes;
    Span span;
    // Because the rows are known to differ, the pixel loops below need no bounds: the first stops
    // at a difference, and the second at that same pixel at the latest. With differences at 100
    // and 203 in a row of 320, the words narrow it to 96 and 208, and the pixels to [100, 204).
    if (std::memcmp(a, b, rowBytes) != 0) {
      // Eight pixels at a time from each end, then pixel by pixel.
      int first = 0;
      while (first + 8 <= width && word(a + first) == word(b + first)) first += 8;
      while (a[first] == b[first]) ++first;
      int end = width;
      while (end - 8 >= first && word(a + end - 8) == word(b + end - 8)) end -= 8;
      while (a[end - 1] == b[end - 1]) --end;
      span = {first, end};
    }
    // A recoloured entry changes every pixel that shows it; memchr finds them fast.
    for (const std::uint8_t entry : recoloured) {
      // Searching the new row is enough: a pixel that showed the entry only before has another
      // index now, and the comparison above has already caught it.
      const auto* first = static_cast<const std::uint8_t*>(std::memchr(b, entry, rowBytes));
      if (first == nullptr) continue;
      const auto* last = static_cast<const std::uint8_t*>(memrchr(b, entry, rowBytes));
      // The end is one past the last match, as spans exclude their end.
      const Span shown{static_cast<int>(first - b), static_cast<int>(last - b) + 1};
      span = span.Empty() ? shown
                          : Span{std::min(span.begin, shown.begin), std::max(span.end, shown.end)};
    }
    spans[r] = span;
  }
}

}  // namespace hosts::render
