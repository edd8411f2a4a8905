// SPDX-License-Identifier: GPL-2.0-or-later
// One frame scanned out and drawn as a host draws it, with a change that the
// display reads made in the vertical blanking (the frame as a whole) or
// half-way down the screen (a split frame): a scroller step's ten cells on
// the second text row, or a fade pass over the whole DAC in mode 13h. The
// difference is what a split frame costs over a whole one.
#include <benchmark/benchmark.h>

#include <vector>

#include "hosts/render/render.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "platform/machine/machine.h"

namespace {

struct DrawingSink : platform::FrameSink {
  std::vector<std::uint8_t> indices;
  hosts::render::PaletteRgb8 palette{};
  void OnFrame(platform::VideoFrame& frame) override {
    const hosts::render::FrameSize size = hosts::render::NativeSize(frame.mode);
    indices.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    palette = hosts::render::RenderFrame(frame, indices);
    benchmark::DoNotOptimize(indices.data());
  }
};

enum class When { kInTheBlanking, kMidFrame };

void Frames(benchmark::State& state, std::uint8_t mode, When when) {
  platform::VirtualClock clock;
  platform::Machine machine(clock, {});
  DrawingSink sink;
  machine.AttachFrameSink(&sink);
  platform::Pc& pc = machine.pc();
  pc.bios().SetVideoMode(mode);
  std::int64_t n = 1;
  std::uint8_t value = 0;
  for (auto _ : state) {
    const platform::DisplayTiming& timing = machine.timing();
    machine.AdvanceTo(when == When::kMidFrame ? (timing.FrameStart(n) + timing.ScanOutEnd(n)) / 2
                                              : timing.ScanOutEnd(n - 1) + 1);
    ++value;
    if (mode == 0x03) {
      for (std::uint16_t cell = 0; cell < 10; ++cell) {
        pc.WriteWord(platform::memory::kTextSegment,
                     static_cast<std::uint16_t>(160 + 18 + cell * 2),
                     static_cast<std::uint16_t>(0x0F00 | value));
      }
    } else {
      pc.Out(platform::ports::kDacWriteIndex, 0);
      for (int i = 0; i < 256 * 3; ++i) {
        pc.Out(platform::ports::kDacData, static_cast<std::uint8_t>((value + i) & 0x3F));
      }
    }
    machine.AdvanceTo(timing.ScanOutEnd(n));
    ++n;
  }
}

void TextFrames(benchmark::State& state) { Frames(state, 0x03, static_cast<When>(state.range(0))); }
BENCHMARK(TextFrames)->ArgName("mid_frame")->Arg(0)->Arg(1);

void GraphicsFrames(benchmark::State& state) {
  Frames(state, 0x13, static_cast<When>(state.range(0)));
}
BENCHMARK(GraphicsFrames)->ArgName("mid_frame")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
