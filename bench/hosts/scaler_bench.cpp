// SPDX-License-Identifier: GPL-2.0-or-later
// Scaler32 drawing a mode 13h picture into a 640x480 framebuffer, as the
// window does without a GPU: the whole picture, and what changes from one
// frame of a moving picture to the next (every row, as while the picture
// bobs), with each scaling.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/render/scale.h"

namespace {

using hosts::render::FrameSize;
using hosts::render::Scaling;

// Times repeated draws that alternate between two generated pictures, so no iteration redraws what
// the framebuffer already shows. The pictures, colours and change lists are built before the timed
// loop, leaving the scaler's work to be measured. One scaler and one framebuffer serve a whole
// run, each draw starting from what the last one left.
constexpr FrameSize kSource{320, 200};
constexpr FrameSize kWindow{640, 480};

// Rows share a value in pairs, so shift 1 moves odd rows on by 7 (at x = 0, y = 1: 0 becomes 7)
// and leaves even rows alone.
std::vector<std::uint8_t> Picture(int shift) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSource.width * kSource.height));
  for (int y = 0; y < kSource.height; ++y) {
    for (int x = 0; x < kSource.width; ++x) {
      pixels[static_cast<std::size_t>(y * kSource.width + x)] =
          static_cast<std::uint8_t>((x / 3 + (y + shift) / 2) * 7);
    }
  }
  return pixels;
}

std::array<std::uint32_t, 256> Colours() {
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = static_cast<std::uint32_t>(i * 0x010305u);
  }
  return colours;
}

void Draw(benchmark::State& state, Scaling scaling, bool changedOnly) {
  const auto colours = Colours();
  const std::array<std::vector<std::uint8_t>, 2> frames = {Picture(0), Picture(1)};
  std::vector<std::uint32_t> framebuffer(static_cast<std::size_t>(kWindow.width * kWindow.height));
  auto* bytes = reinterpret_cast<std::uint8_t*>(framebuffer.data());
  const auto picture = hosts::render::PictureRectFor(scaling, kWindow, kSource, false);
  std::array<std::vector<hosts::render::Span>, 2> changed;
  // changed[i] lists what differs when frames[i] replaces the other picture.
  hosts::render::ChangedSpans(frames[1], frames[0], kSource.width, {}, changed[0]);
  hosts::render::ChangedSpans(frames[0], frames[1], kSource.width, {}, changed[1]);
  hosts::render::Scaler32 scaler(scaling);
  // Puts frames[0] on the framebuffer first, because changed[1] holds only the differences from
  // it.
  scaler.Draw(frames[0], kSource, colours, bytes, kWindow.width * 4, kWindow, picture, 0);
  std::size_t n = 0;
  for (auto _ : state) {
    // Gives 1, 0, 1, ..., so the first timed draw follows on from frames[0].
    const std::size_t i = ++n % 2;
    const auto& drawn =
        scaler.Draw(frames[i], kSource, colours, bytes, kWindow.width * 4, kWindow, picture, 0,
                    changedOnly ? std::span<const hosts::render::Span>(changed[i])
                                : std::span<const hosts::render::Span>{});
    benchmark::DoNotOptimize(drawn.data());
    // Makes the framebuffer writes count as observed, so the compiler can't drop them.
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(Draw, nearest_all, Scaling::kNearest, false);
BENCHMARK_CAPTURE(Draw, sharp_all, Scaling::kSharp, false);
BENCHMARK_CAPTURE(Draw, integer_all, Scaling::kInteger, false);
// With true, the draws get the change lists instead of an empty span.
BENCHMARK_CAPTURE(Draw, nearest_changed, Scaling::kNearest, true);
BENCHMARK_CAPTURE(Draw, sharp_changed, Scaling::kSharp, true);

}  // namespace

BENCHMARK_MAIN();
