/*
 * Fits a picture of one byte per pixel into a window and scales it by nearest source pixel.
 * PictureRect works out a centred rectangle of the right shape; Draw takes such a rectangle, looks
 * each byte up in a colour table and fills the rest of the target with bars. ScaleNearest copies
 * the bytes unchanged and keeps nothing, while Scaler32 holds its row and column maps from one
 * call to the next.
 */
#include "platform/render/scale.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform::render {
namespace {

// Room a window's frame, title and the desktop's edges take, in pixels.
constexpr int kFrameAllowanceWidth = 32;
constexpr int kFrameAllowanceHeight = 64;

constexpr int kAspectShotWidth = 1600;
constexpr FrameSize kMonitorShape{4, 3};

std::size_t Area(FrameSize size) {
  return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
}

void RequireSize(std::size_t actual, FrameSize size, const char* what) {
  // The signs are tested before the area: cast to unsigned, -320 x -200 would wrap round to 64,000
  // and match a buffer of that size.
  if (size.width <= 0 || size.height <= 0 || actual != Area(size)) {
    throw std::invalid_argument(std::string(what) + " of " + std::to_string(size.width) + " x " +
                                std::to_string(size.height) + " does not match its " +
                                std::to_string(actual) + " bytes");
  }
}

}  // namespace

// Only the ratio of the result counts: 4 x 3 here is a shape, not a size in pixels.
FrameSize PictureShape(FrameSize native, bool squarePixels) {
  return squarePixels ? native : kMonitorShape;
}

Rect PictureRect(FrameSize window, FrameSize native, bool squarePixels) {
  const FrameSize shape = PictureShape(native, squarePixels);
  const std::int64_t byWidth = static_cast<std::int64_t>(window.width) * shape.height;
  const std::int64_t byHeight = static_cast<std::int64_t>(window.height) * shape.width;
  Rect rect;
  // Cross products compare the two shapes without fractions. A 1000 x 600 window at 4:3 gives 3000
  // against 2400, so the height limits: 600 high, 800 wide, with bars of 100 at the sides.
  if (byWidth <= byHeight) {
    // The window is narrower than the picture: bars above and below.
    rect.width = window.width;
    // Adding half the divisor rounds to nearest: a window 642 wide gives 1926 / 4 = 481.5, so 482.
    rect.height = static_cast<int>((byWidth + shape.width / 2) / shape.width);
  } else {
    rect.height = window.height;
    rect.width = static_cast<int>((byHeight + shape.height / 2) / shape.height);
  }
  // An odd pixel left over goes to the right or bottom bar, as the halves round down.
  rect.x = (window.width - rect.width) / 2;
  rect.y = (window.height - rect.height) / 2;
  return rect;
}

FrameSize WindowSizeForScale(int scale) {
  return {kBaseWindowSize.width * scale, kBaseWindowSize.height * scale};
}

int DefaultWindowScale(FrameSize usableDesktop) {
  const int byWidth = (usableDesktop.width - kFrameAllowanceWidth) / kBaseWindowSize.width;
  const int byHeight = (usableDesktop.height - kFrameAllowanceHeight) / kBaseWindowSize.height;
  // The divisions drop any part of a step, and a desktop too small for even one still gets scale
  // 1.
  return std::max(1, std::min(byWidth, byHeight));
}

FrameSize AspectShotSize(FrameSize native, bool squarePixels) {
  if (!squarePixels) {
    return {kAspectShotWidth, kAspectShotWidth * kMonitorShape.height / kMonitorShape.width};
  }
  // Whole multiples keep every pixel the same size: 320 wide grows 5 times to 1600, 720 only twice
  // to 1440, and anything wider than 1600 stays as it is.
  const int multiple = std::max(1, kAspectShotWidth / native.width);
  return {native.width * multiple, native.height * multiple};
}

void ScaleNearest(std::span<const std::uint8_t> source, FrameSize sourceSize,
                  std::span<std::uint8_t> destination, FrameSize destinationSize) {
  RequireSize(source.size(), sourceSize, "a source");
  RequireSize(destination.size(), destinationSize, "a destination");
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

void Scaler32::PrepareMaps(FrameSize sourceSize, Rect picture) {
  // The maps depend only on these two values, so they are rebuilt just when one changes. Their
  // indices count from the picture's own corner, not the target's.
  if (sourceSize == mappedSource_ && picture == mappedPicture_) return;
  mappedSource_ = sourceSize;
  mappedPicture_ = picture;
  sourceColumn_.resize(static_cast<std::size_t>(picture.width));
  for (int x = 0; x < picture.width; ++x) {
    sourceColumn_[static_cast<std::size_t>(x)] = NearestSource(x, picture.width, sourceSize.width);
  }
  sourceRow_.resize(static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    sourceRow_[static_cast<std::size_t>(y)] = NearestSource(y, picture.height, sourceSize.height);
  }
}

void Scaler32::Draw(std::span<const std::uint8_t> source, FrameSize sourceSize,
                    const std::array<std::uint32_t, 256>& colours, std::uint8_t* pixels,
                    int pitchBytes, FrameSize target, Rect picture, std::uint32_t barColour) {
  RequireSize(source.size(), sourceSize, "a source");
  // Checked before the first write. The pointer carries no length, so the caller must provide
  // target.height rows of pitchBytes each.
  if (picture.x < 0 || picture.y < 0 || picture.width <= 0 || picture.height <= 0 ||
      picture.x + picture.width > target.width || picture.y + picture.height > target.height ||
      pitchBytes < target.width * 4) {
    throw std::invalid_argument("the picture does not lie inside the target");
  }
  PrepareMaps(sourceSize, picture);
  auto row = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitchBytes);
  };
  auto fill = [&](std::uint32_t* from, int count) { std::fill_n(from, count, barColour); };
  for (int y = 0; y < picture.y; ++y) fill(row(y), target.width);
  // No source row is -1, so the first line is converted, never copied from the bar above.
  int previousSource = -1;
  for (int y = 0; y < picture.height; ++y) {
    std::uint32_t* line = row(picture.y + y);
    fill(line, picture.x);
    std::uint32_t* out = line + picture.x;
    const int sourceRow = sourceRow_[static_cast<std::size_t>(y)];
    if (sourceRow == previousSource) {
      // Rows repeat when scaling up: copy the one just drawn.
      std::memcpy(out, row(picture.y + y - 1) + picture.x,
                  static_cast<std::size_t>(picture.width) * sizeof(std::uint32_t));
    } else {
      const std::uint8_t* in = source.data() + static_cast<std::size_t>(sourceRow) *
                                                   static_cast<std::size_t>(sourceSize.width);
      for (int x = 0; x < picture.width; ++x)
        out[x] = colours[in[sourceColumn_[static_cast<std::size_t>(x)]]];
    }
    fill(out + picture.width, target.width - picture.x - picture.width);
    previousSource = sourceRow;
  }
  for (int y = picture.y + picture.height; y < target.height; ++y) fill(row(y), target.width);
}

}  // namespace platform::render
