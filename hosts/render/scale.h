// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "hosts/render/render.h"
#include "hosts/render/scaling.h"

namespace hosts::render {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The monitor the intro was made for shows both modes as a 4:3 picture, so a
// mode 13h pixel is 1.2 times taller than wide. With square pixels the picture
// keeps the mode's own shape (16:10 for mode 13h, 9:5 for text).
FrameSize PictureShape(FrameSize native, bool squarePixels);

// The largest picture of that shape that fits in the window, centred; the rest
// of the window is black bars.
Rect PictureRect(FrameSize window, FrameSize native, bool squarePixels);

// Integer scaling's pictures of both modes in one window, so that a switch
// of modes changes neither their size nor their shape more than whole
// multiples must: the rows of both are whole multiples of the monitor's 400
// lines (text ky, mode 13h 2 ky, ky the largest that fits); text takes the
// whole multiple across that brings it nearest 4:3, and mode 13h the one
// that brings it nearest text's width (nearer 4:3 on a tie). With square
// pixels each mode keeps its own shape at the common height instead. Where
// text does not fit at its own size, mode 13h's whole multiples nearest 4:3
// give the box, and text is scaled sharp into it (with square pixels into its
// own shape); where mode 13h does not fit either, both fill PictureRect.
struct IntegerPictures {
  Rect text;
  Rect graphics;
};
IntegerPictures IntegerPicturesFor(FrameSize window, bool squarePixels);

// Where the picture of a mode `native` in size goes with a scaling: integer's
// of IntegerPicturesFor, the others' of PictureRect.
Rect PictureRectFor(Scaling scaling, FrameSize window, FrameSize native, bool squarePixels);

// One destination pixel along one axis: source pixel `first`, blended with
// the one after it by `weight` / kFullWeight (0: `first` alone).
struct AxisSample {
  int first = 0;
  int weight = 0;
  friend bool operator==(const AxisSample&, const AxisSample&) = default;
};
inline constexpr int kFullWeight = 256;

// Sharp scaling's whole multiple: the least at or above the destination.
int SharpMultiple(int sourceLength, int destinationLength);
// The source repeated SharpMultiple times, then sampled linearly at the
// centres of the destination's pixels, as a GPU's linear filter does: a
// destination pixel blends two source pixels only where their repeats meet.
// With a destination a whole multiple long, every weight is 0.
std::vector<AxisSample> SharpAxis(int sourceLength, int destinationLength);
// Nearest neighbour (NearestSource), every weight 0.
std::vector<AxisSample> NearestAxis(int sourceLength, int destinationLength);

// The VGA's monitor draws 400 lines in either mode (mode 13h's 200 rows are
// each scanned twice), each beam's line followed by a darker gap. Scan lines
// show only where the picture has at least two rows for each line: with
// fewer, lines and rows beat into irregular bands.
inline constexpr int kScanLines = 400;
bool ScanLinesShow(int pictureHeight);
// The share of each row of a picture `pictureHeight` tall that shows lit
// line, kFullWeight all lit and 0 all gap, where scan lines show; empty where
// they do not.
std::vector<int> ScanLineLitShares(int pictureHeight);
// A lit line shows a colour's levels 1 + kScanLineBoost / kFullWeight times
// as bright (at most 255) and the gap after it the rest of twice the level,
// so that a line with its gap is exactly as bright as the picture without
// scan lines: dark and middle levels show a gap 0.6 times the lit line, and
// the brightest ones, as on a tube, fill the gap.
inline constexpr int kScanLineBoost = kFullWeight / 4;
// For each 8-bit level, the level a row shows with a lit share of `litShare`.
std::array<std::uint8_t, 256> ScanLineLevels(int litShare);

// Windows come in whole multiples of 640 x 480.
inline constexpr FrameSize kBaseWindowSize{640, 480};
FrameSize WindowSizeForScale(int scale);
// The largest whole multiple that fits comfortably in the desktop's usable area,
// leaving room for the window's frame and title; at least 1.
int DefaultWindowScale(FrameSize usableDesktop);

// The aspect-correct screenshot: 1600 x 1200 for the 4:3 picture; with square
// pixels the largest whole multiple of the mode's size that is at most 1600 wide.
FrameSize AspectShotSize(FrameSize native, bool squarePixels);

// Nearest neighbour: the source pixel under the left (top) edge of destination
// pixel `d`. Sampling at the edge rather than the centre makes text at 640
// wide drop exactly the 9th dot of every cell, which most characters leave
// blank, instead of a dot in the middle of the glyphs.
constexpr int NearestSource(int d, int destinationLength, int sourceLength) {
  return static_cast<int>(static_cast<std::int64_t>(d) * sourceLength / destinationLength);
}

// Nearest-neighbour resize of palette indices. Throws std::invalid_argument
// when the spans do not hold the sizes given.
void ScaleNearest(std::span<const std::uint8_t> source, FrameSize sourceSize,
                  std::span<std::uint8_t> destination, FrameSize destinationSize);

// The columns [begin, end) of a row that changed; none when begin == end.
struct Span {
  int begin = 0;
  int end = 0;
  bool Empty() const { return begin >= end; }
  friend bool operator==(const Span&, const Span&) = default;
};

// For two pictures of `width` pixels a row, the columns of each row whose
// pixels differ or show one of the `recoloured` palette entries (those whose
// colour changed in between, such as a few cycling ones). Throws
// std::invalid_argument when the pictures differ in size.
void ChangedSpans(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                  int width, std::span<const std::uint8_t> recoloured, std::vector<Span>& spans);

// Draws palette indices through a table of 32-bit colours into a 32-bit pixel
// buffer (a window's framebuffer), scaled into `picture` (sharp, or nearest
// neighbour for Scaling::kNearest), and fills the rest with `barColour`; with
// `scanLines` the picture's rows are shaded like the monitor's where they
// show (ScanLineLitShares, ScanLineLevels).
// The column and row maps are kept between frames.
class Scaler32 {
 public:
  explicit Scaler32(Scaling scaling = Scaling::kNearest, bool scanLines = false)
      : scaling_(scaling), scanLines_(scanLines) {}

  // With `changed` (a span per source row) only the pixels showing changed
  // source pixels are drawn, and the buffer must still hold the previous
  // drawing at the same sizes; without, everything is. Returns the rectangles
  // drawn, top first, for the window to update. Throws std::invalid_argument
  // when the picture does not lie in the target or `changed` has the wrong size.
  const std::vector<Rect>& Draw(std::span<const std::uint8_t> source, FrameSize sourceSize,
                                const std::array<std::uint32_t, 256>& colours, std::uint8_t* pixels,
                                int pitchBytes, FrameSize target, Rect picture,
                                std::uint32_t barColour, std::span<const Span> changed = {});

 private:
  void PrepareMaps(FrameSize sourceSize, Rect picture);
  // Destination columns [from, to) of one row.
  void DrawRow(const std::uint8_t* in, const std::array<std::uint32_t, 256>& colours,
               std::uint32_t* out, int from, int to) const;
  // A destination row between two source rows, `weight` of the lower one,
  // from the source.
  void DrawBlendedRow(const std::uint8_t* upper, const std::uint8_t* lower, int weight,
                      const std::array<std::uint32_t, 256>& colours, std::uint32_t* out, int from,
                      int to) const;
  void NoteDrawn(int y, int from, int to);

  Scaling scaling_;
  bool scanLines_;
  FrameSize mappedSource_{};
  Rect mappedPicture_{};
  int repeat_ = 0;  // destination columns per source column, when a whole number
  bool columnsBlend_ = false;
  std::vector<AxisSample> columns_;
  // For each source column, the first destination column that shows it (in
  // part), and the first one past them all that shows only later columns.
  std::vector<int> firstShowing_;
  std::vector<int> firstAfter_;
  std::vector<AxisSample> rows_;
  std::vector<int> shades_;  // the lit share of each destination row, with scan lines
  // The level tables of the rows' lit shares, by share.
  std::vector<std::pair<int, std::array<std::uint8_t, 256>>> levels_;
  std::vector<Span> rowColumns_;  // the destination columns to draw in each row
  std::vector<Rect> drawn_;
};
}  // namespace hosts::render
