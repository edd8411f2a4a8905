// SPDX-License-Identifier: GPL-2.0-or-later
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/embedded_assets.h"
#include "music/music_player.h"
#include "music/pc_player_platform.h"
#include "platform/devices/opl/opl2_chip.h"
#include "platform/devices/opl/opl_registers.h"
#include "platform/devices/sound_card/band_limited_resampler.h"
#include "platform/devices/sound_card/output_stage.h"
#include "platform/machine/machine.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

constexpr int kSeconds = 60;
constexpr std::int64_t kOutputRateHz = 48'000;
// The host takes audio in slices of this much machine time.
constexpr platform::Nanos kSliceNs = 20 * platform::kNanosPerMillisecond;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The emulator with nine sustained two-operator voices sounding.
std::int64_t RenderEmulatorAlone() {
  auto chip = std::make_unique<opl3_chip>();
  OPL3_Reset(chip.get(), static_cast<Bit32u>(platform::opl::kNativeRateHz));
  namespace opl = platform::opl;
  auto write = [&chip](std::uint8_t reg, std::uint8_t value) {
    OPL3_WriteReg(chip.get(), reg, value);
  };
  for (int c = 0; c < opl::kChannels; ++c) {
    write(opl::ModulatorRegister(opl::kRegCharacter, c), 0x21);
    write(opl::CarrierRegister(opl::kRegCharacter, c), 0x21);
    write(opl::ModulatorRegister(opl::kRegLevel, c), 0x10);
    write(opl::CarrierRegister(opl::kRegLevel, c), 0x00);
    write(opl::ModulatorRegister(opl::kRegAttackDecay, c), 0xF4);
    write(opl::CarrierRegister(opl::kRegAttackDecay, c), 0xF4);
    write(opl::ModulatorRegister(opl::kRegSustainRelease, c), 0x24);
    write(opl::CarrierRegister(opl::kRegSustainRelease, c), 0x24);
    write(opl::ChannelRegister(opl::kRegFeedback, c), 0x06);
    write(opl::ChannelRegister(opl::kRegFNumberLow, c), static_cast<std::uint8_t>(0x40 + 9 * c));
    write(opl::ChannelRegister(opl::kRegKeyBlock, c), 0x31);
  }
  std::int64_t sum = 0;
  Bit16s frame[2];
  for (std::int64_t i = 0; i < kSeconds * platform::opl::kNativeRateHz; ++i) {
    OPL3_Generate(chip.get(), frame);
    sum += frame[0];
  }
  return sum;
}

// The music as the intro makes it: ticks on the machine, the player's writes
// through the ports, the chip and its sound card rendering each slice the host
// asks for. The intro's host hands each slice on and reuses the buffer; hscwav
// keeps every slice, appending to one buffer.
enum class Slices { kReused, kAppended };

std::size_t RenderMusicPath(Slices slices) {
  platform::VirtualClock clock;
  platform::Machine machine(clock, platform::MachineConfig{});
  platform::opl::Opl2Chip chip;
  platform::sound_card::OutputStage card(chip, kOutputRateHz);
  machine.AttachChip(&chip);
  music::PcPlayerPlatform playerPlatform(machine.pc());
  music::MusicPlayer player(playerPlatform);
  player.Start(assets::MusicBlock(), false, false);
  std::vector<std::int16_t> slice;
  std::size_t samples = 0;
  for (platform::Nanos t = kSliceNs; t <= kSeconds * platform::kNanosPerSecond; t += kSliceNs) {
    machine.AdvanceTo(t);
    const std::size_t before = slices == Slices::kReused ? 0 : slice.size();
    if (slices == Slices::kReused) slice.clear();
    card.RenderUntil(t, slice);
    samples += slice.size() - before;
  }
  player.Stop();
  return samples;
}

void BM_SixtySecondsOfMusic(benchmark::State& state) {
  double emulatorSeconds = 0;
  double musicSeconds = 0;
  for (auto _ : state) {
    const auto emulatorStart = Clock::now();
    benchmark::DoNotOptimize(RenderEmulatorAlone());
    emulatorSeconds += SecondsSince(emulatorStart);
    const auto musicStart = Clock::now();
    benchmark::DoNotOptimize(RenderMusicPath(Slices::kReused));
    musicSeconds += SecondsSince(musicStart);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["emulator_x_realtime"] = kSeconds * iterations / emulatorSeconds;
  state.counters["music_x_realtime"] = kSeconds * iterations / musicSeconds;
  state.counters["added_cost_pct"] = 100.0 * (musicSeconds / emulatorSeconds - 1.0);
}
BENCHMARK(BM_SixtySecondsOfMusic)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SixtySecondsIntoOneBuffer(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(RenderMusicPath(Slices::kAppended));
    seconds += SecondsSince(start);
  }
  state.counters["music_x_realtime"] = kSeconds * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_SixtySecondsIntoOneBuffer)->Unit(benchmark::kMillisecond);

// The sound card's resampler alone, at the pace the machine hands sound over: what
// the band-limited filter costs beside the emulator.
void BM_SixtySecondsThroughTheResampler(benchmark::State& state) {
  const auto perSlice =
      static_cast<std::size_t>(platform::opl::kNativeRateHz * kSliceNs / platform::kNanosPerSecond);
  std::vector<float> slice(perSlice);
  for (std::size_t n = 0; n < slice.size(); ++n) {
    slice[n] = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(n)));
  }
  constexpr auto kSlices = kSeconds * platform::kNanosPerSecond / kSliceNs;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    platform::sound_card::BandLimitedResampler resampler(platform::opl::kNativeRateHz,
                                                         kOutputRateHz);
    float sum = 0;
    for (std::int64_t s = 0; s < kSlices; ++s) {
      resampler.Push(slice);
      for (float sample : resampler.Take(resampler.Ready())) sum += sample;
    }
    benchmark::DoNotOptimize(sum);
    seconds += SecondsSince(start);
  }
  state.counters["resampler_x_realtime"] =
      kSeconds * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_SixtySecondsThroughTheResampler)->Unit(benchmark::kMillisecond);

void BM_PlayerTick(benchmark::State& state) {
  platform::VirtualClock clock;
  platform::Machine machine(clock, platform::MachineConfig{});
  music::PcPlayerPlatform playerPlatform(machine.pc());
  music::MusicPlayer player(playerPlatform);
  player.Start(assets::MusicBlock(), /*polled=*/true, false);
  for (auto _ : state) {
    player.Poll();
    // A nanosecond of machine time for each tick: a million ticks' port
    // writes at one moment would be a loop that never waits, which the
    // machine stops.
    machine.AdvanceTo(machine.Now() + 1);
  }
  player.Stop();
}
BENCHMARK(BM_PlayerTick);

}  // namespace

BENCHMARK_MAIN();
