// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "hosts/window/sdl_audio_pacer.h"

namespace hosts::sdl {
namespace {

constexpr std::size_t kRateHz = 48'000;
constexpr std::size_t kBlock = kRateHz / 100;  // 10 ms of machine time
constexpr AudioPacer::Settings kSettings{960, 2880};

std::vector<std::int16_t> Ramp(std::size_t count, int start) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<std::int16_t>(start + static_cast<int>(i));
  return samples;
}

TEST(AudioPacer, StartsWithTheTargetOfSilenceThenPassesSamplesOnBothChannels) {
  AudioPacer pacer(kSettings);
  AudioPacer::Output out;
  pacer.Pace(Ramp(kBlock, 100), 0, out);
  EXPECT_FALSE(out.clearQueue);
  // Silence to the target depth, then the block as it came, on both channels.
  ASSERT_EQ(out.stereo.size(), (kSettings.targetFrames + kBlock) * 2);
  for (std::size_t i = 0; i < kSettings.targetFrames * 2; ++i) ASSERT_EQ(out.stereo[i], 0) << i;
  for (std::size_t f = 0; f < kBlock; ++f) {
    const std::size_t at = (kSettings.targetFrames + f) * 2;
    ASSERT_EQ(out.stereo[at], 100 + static_cast<int>(f));
    ASSERT_EQ(out.stereo[at + 1], out.stereo[at]);
  }
  // On target the chip is asked for no stretch, and the next block passes as
  // it came.
  pacer.Pace(Ramp(kBlock, 100 + static_cast<int>(kBlock)), kSettings.targetFrames, out);
  EXPECT_DOUBLE_EQ(pacer.Ratio(), 1.0);
  ASSERT_EQ(out.stereo.size(), kBlock * 2);
  for (std::size_t f = 0; f < kBlock; ++f)
    ASSERT_EQ(out.stereo[f * 2], 100 + static_cast<int>(kBlock + f));
}

TEST(AudioPacer, ARunDryQueueOrAFloodedOneStartsAgainAtTheTarget) {
  AudioPacer pacer(kSettings);
  AudioPacer::Output out;
  pacer.Pace(Ramp(kBlock, 0), 0, out);
  pacer.Pace(Ramp(kBlock, 0), 0, out);
  EXPECT_EQ(pacer.Underruns(), 1u);
  EXPECT_FALSE(out.clearQueue);
  EXPECT_EQ(out.stereo.size(), (kSettings.targetFrames + kBlock) * 2);
  pacer.Pace(Ramp(kBlock, 0), kSettings.limitFrames + 1, out);
  EXPECT_EQ(pacer.Overflows(), 1u);
  EXPECT_TRUE(out.clearQueue);
  EXPECT_EQ(out.stereo.size(), (kSettings.targetFrames + kBlock) * 2);
}

// A device that takes whole buffers of 512 frames on its own crystal, which
// runs `ppm` fast or slow against the clock that machine time follows.
struct SimulatedRun {
  std::size_t minDepth = SIZE_MAX;
  std::size_t maxDepth = 0;
  double finalAverageDepth = 0;
  std::uint64_t resets = 0;
  std::uint64_t settledResets = 0;  // in the second half
  double maxRatioError = 0;         // once settled, against the clocks' difference
};

// Sound comes in blocks of machine time, `callsPerSecond` of them: a frame
// each (70.086 a second) as the window hands it over, or 10 ms ones. Each
// block has as many samples as the chip gives it when stretched by the ratio
// the pacer asked for after the block before.
SimulatedRun Simulate(double ppm, double seconds, double callsPerSecond) {
  constexpr std::size_t kDeviceBuffer = 512;
  AudioPacer pacer(kSettings);
  AudioPacer::Output out;
  SimulatedRun run;
  const double deviceRate = static_cast<double>(kRateHz) * (1.0 + ppm * 1e-6);
  double deviceFramesDue = 0;
  std::size_t queued = 0;
  std::size_t taken = 0;
  const auto blocks = static_cast<std::size_t>(seconds * callsPerSecond);
  double depthSum = 0;
  std::size_t depthCount = 0;
  double chipFrames = 0;
  std::size_t handedOver = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    chipFrames += static_cast<double>(kRateHz) / callsPerSecond * pacer.Ratio();
    const std::vector<std::int16_t> block(static_cast<std::size_t>(chipFrames) - handedOver, 1000);
    handedOver += block.size();
    pacer.Pace(block, queued, out);
    if (out.clearQueue) queued = 0;
    queued += out.stereo.size() / 2;
    // The block's time passes; the device takes buffers as its clock says.
    deviceFramesDue += deviceRate / callsPerSecond;
    while (deviceFramesDue - static_cast<double>(taken) >= kDeviceBuffer) {
      taken += kDeviceBuffer;
      queued -= std::min(queued, kDeviceBuffer);
    }
    if (b == blocks / 2) run.settledResets = pacer.Underruns() + pacer.Overflows();
    if (b > blocks / 2) {
      run.minDepth = std::min(run.minDepth, queued);
      run.maxDepth = std::max(run.maxDepth, queued);
      depthSum += static_cast<double>(queued);
      ++depthCount;
    }
    if (b > blocks / 2) {
      run.maxRatioError = std::max(run.maxRatioError, std::abs(pacer.Ratio() - (1.0 + ppm * 1e-6)));
    }
  }
  run.finalAverageDepth = depthSum / static_cast<double>(depthCount);
  run.resets = pacer.Underruns() + pacer.Overflows();
  run.settledResets = run.resets - run.settledResets;
  return run;
}

TEST(AudioPacer, HoldsTheQueueSteadyWhenTheDevicesClockIsFastOrSlow) {
  // Sound cards are off by parts per million. SDL's dummy driver, which sleeps
  // per buffer, runs a per cent or two slow; a device as far off the other
  // way runs dry a few times while the pacer learns, then no more: more often
  // with a call every frame than with one every 10 ms, as it learns per call.
  struct Clock {
    double ppm;
    std::uint64_t resetsWithFrames;
    std::uint64_t resetsEvery10Ms;
  };
  for (const Clock clock : {Clock{0, 0, 0}, Clock{300, 0, 0}, Clock{-300, 0, 0}, Clock{2000, 0, 0},
                            Clock{-2000, 0, 0}, Clock{-20000, 0, 0}, Clock{20000, 6, 3}}) {
    for (const bool withFrames : {true, false}) {
      const SimulatedRun run = Simulate(clock.ppm, 600, withFrames ? 70.086 : 100.0);
      SCOPED_TRACE(std::to_string(clock.ppm) + " ppm, " +
                   (withFrames ? "a call every frame" : "a call every 10 ms"));
      EXPECT_LE(run.resets, withFrames ? clock.resetsWithFrames : clock.resetsEvery10Ms);
      EXPECT_EQ(run.settledResets, 0u);
      EXPECT_GT(run.minDepth, 0u);
      // The average depth, which sets how far sound trails the picture, stays
      // on the target: the clocks' difference neither moves it nor makes it drift.
      EXPECT_NEAR(run.finalAverageDepth, static_cast<double>(kSettings.targetFrames), 10.0);
      // Settled, the ratio is the clocks' difference give or take a tenth of a
      // per cent (under two cents of pitch), so the sound keeps its pitch. With
      // a call every frame, calls and buffers can fall into step for seconds
      // (at -2000 ppm three calls take almost exactly four buffers), and the
      // depth's saw-tooth then sways it by up to 0.15 % (under three cents).
      EXPECT_LE(run.maxRatioError, withFrames ? 0.0015 : 0.001);
    }
  }
}

}  // namespace
}  // namespace hosts::sdl
