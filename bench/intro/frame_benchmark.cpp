// SPDX-License-Identifier: GPL-2.0-or-later
// One frame of the effect, composed and handed to video memory without the
// retrace wait, beside a plain loop that does only the unavoidable work of a
// frame: the row copies, the refill, the magnify and the random draws of the
// bars. The effect should cost at most 1.3 times the plain loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "assets/embedded_assets.h"
#include "intro/magnifier_effect.h"
#include "platform/devices/memory_map.h"
#include "platform/machine/machine.h"

namespace {

struct EffectBench {
  platform::VirtualClock clock;
  platform::Machine machine{clock, {}};
  screen::ScreenUtilities screen{machine.pc()};
  music::MusicCalls music{machine.pc()};
  intro::MagnifierEffect effect{machine.pc(), screen, music};
  std::vector<std::uint8_t> picture;

  EffectBench() {
    const auto block = assets::PictureBlock();
    picture.assign(block.begin() + assets::kPicturePixelsOffset, block.end());
    effect.SetPicturePixels(picture.data());
    machine.pc().bios().SetVideoMode(0x13);
    // The music has been playing for a while: the bars stand at their levels.
    music.StartMusic(assets::MusicBlock(), false, true);
    machine.AdvanceTo(3 * platform::kNanosPerSecond);
    effect.BandRow = 1;
    effect.LensX = 100;
    effect.LensY = 34;
    effect.LensDirX = effect.LensDirY = effect.BluePhaseDir = 1;
    effect.BluePhase = 1;
  }
};

void EffectFrame(benchmark::State& state) {
  EffectBench bench;
  for (auto _ : state) {
    bench.effect.ComposeFrame();
    bench.effect.BandWalls();
    bench.effect.CopyCanvasToScreen();
    bench.effect.RefillCanvas();
    bench.effect.PhaseWalls();
    benchmark::DoNotOptimize(bench.machine.GraphicsMemory().data());
    // A nanosecond of machine time for each frame, as the retrace wait left
    // out would give it a frame's: without any, a million frames' accesses
    // at one moment are a loop that never waits, which the machine stops.
    bench.machine.AdvanceTo(bench.machine.Now() + 1);
  }
}
BENCHMARK(EffectFrame);

void PlainFrameLoop(benchmark::State& state) {
  EffectBench bench;
  music::PlayerStatusBlock status{};
  bench.music.ReadPlayerStatus(status);
  std::vector<std::uint8_t> canvas(intro::kCanvasWidth * intro::kCanvasHeight);
  std::uint8_t lens[40][40];
  std::uint8_t* screen =
      bench.machine.pc().Memory(platform::memory::kGraphicsSegment, 0, 320 * 200).data();
  platform::Runtime& runtime = bench.machine.pc().runtime();
  int x = 100;
  for (auto _ : state) {
    x = x >= 216 ? 4 : x + 1;
    for (int p = 1; p < 40; ++p)
      for (int q = 1; q < 40; ++q)
        lens[p][q] = canvas[static_cast<std::size_t>((40 + q) * 291 + x + p)];
    for (int p = 1; p < 40; ++p)
      for (int q = 1; q < 40; ++q)
        canvas[static_cast<std::size_t>((40 + q) * 291 + x + p)] = lens[p / 2 + 5][q / 2 + 5];
    for (int ch = 0; ch < 9; ++ch) {
      const int level = status.EqualizerLevels[static_cast<std::size_t>(ch)];
      if (level == 0 || level >= 195) continue;
      for (int k = 0; k <= 5 * level; ++k)
        for (int j = 1; j <= 20; ++j)
          if (runtime.Random(2) == 0)
            canvas[static_cast<std::size_t>((170 - 9 * ch - k) * 291 + 31 * ch + j + 10)] = 11;
    }
    for (int i = 0; i < 180; ++i)
      std::memcpy(screen + (10 + i) * 320, &canvas[static_cast<std::size_t>(i * 291)], 289);
    for (int i = 0; i < 200; ++i)
      std::memcpy(&canvas[static_cast<std::size_t>(i * 291)],
                  &bench.picture[static_cast<std::size_t>(i * 320)], 289);
    benchmark::DoNotOptimize(screen);
  }
}
BENCHMARK(PlainFrameLoop);

}  // namespace

BENCHMARK_MAIN();
