// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/sound_card/output_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform::sound_card {
namespace {

constexpr Nanos kMs = kNanosPerMillisecond;
constexpr Nanos kUs = kNanosPerMicrosecond;

// A chip whose sample n is sample(n), and which notes how far it was asked.
class FormulaChip final : public OplChip {
 public:
  explicit FormulaChip(std::function<std::int16_t(std::int64_t)> sample)
      : sample_(std::move(sample)) {}
  void WritePort(std::uint16_t, std::uint8_t, Nanos) override {}
  std::uint8_t ReadPort(std::uint16_t, Nanos) override { return 0xFF; }
  void RenderSamples(std::int64_t end, std::vector<std::int16_t>& out) override {
    for (; rendered_ < end; ++rendered_) out.push_back(sample_(rendered_));
  }
  std::int64_t Rendered() const { return rendered_; }

 private:
  std::function<std::int16_t(std::int64_t)> sample_;
  std::int64_t rendered_ = 0;
};

std::int16_t Sine440(std::int64_t n) {
  const double phase = 2 * std::numbers::pi * 440 * static_cast<double>(n) / opl::kNativeRateHz;
  return static_cast<std::int16_t>(std::lround(16'000 * std::sin(phase)));
}

// The machine splits sound by time: however the renders fall, the samples up
// to a time are exactly the rate's, and the chip is never asked for a sample
// that a write still to come could change. The resampler's filter reaches
// furthest at the lowest rate with the pacer's stretch at its lowest, and a
// long render after a quiet while takes the most at once.
TEST(OutputStageTest, HandsOutExactlyTheSamplesUpToEachTimeAtAnyRate) {
  for (const std::int64_t rate : {48'000, 44'100, 22'050, 8'000, 96'000, 192'000}) {
    for (const double stretch : {1.0, 0.9, 1.1, 0.9995}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, stretched by " + std::to_string(stretch));
      FormulaChip chip(Sine440);
      OutputStage stage(chip, rate);
      stage.SetStretch(stretch);
      std::vector<std::int16_t> out;
      Nanos until = 0;
      for (int step = 0; step < 41; ++step) {
        until += step < 40 ? 1 * kUs + step * 733 * kUs : 1'500 * kMs;  // irregular steps
        stage.RenderUntil(until, out);
        ASSERT_LE(chip.Rendered(), opl::NativeSampleAt(until));
        ASSERT_EQ(static_cast<std::int64_t>(out.size()), stage.SamplesRendered());
        const double exact = static_cast<double>(until) * static_cast<double>(rate) * stretch / 1e9;
        if (stretch == 1.0) {
          ASSERT_EQ(stage.SamplesRendered(), ScaleExact(until, rate, kNanosPerSecond));
        } else {
          // The stretch is taken on the rate's count, and both are rounded down.
          ASSERT_NEAR(static_cast<double>(stage.SamplesRendered()), exact, 2.0);
        }
      }
      stage.RenderUntil(until, out);  // asking again for the same time adds nothing
      EXPECT_EQ(static_cast<std::int64_t>(out.size()), stage.SamplesRendered());
    }
  }
}

TEST(OutputStageTest, AStretchChangesTheCountFromTheNextRenderOn) {
  FormulaChip chip(Sine440);
  OutputStage stage(chip, 48'000);
  std::vector<std::int16_t> out;
  stage.RenderUntil(100 * kMs, out);
  ASSERT_EQ(out.size(), 4'800u);
  stage.SetStretch(1.01);
  stage.RenderUntil(200 * kMs, out);
  EXPECT_EQ(out.size(), 4'800u + 4'848u);
  stage.SetStretch(1.0);
  stage.RenderUntil(300 * kMs, out);
  EXPECT_EQ(out.size(), 4'800u + 4'848u + 4'800u) << "what the stretch added stays";
  for (const double wrong : {0.5, 1.2, std::nan("")}) {
    EXPECT_THROW(stage.SetStretch(wrong), std::invalid_argument) << wrong;
  }
}

// A caller that appends every render to one buffer (a WAV writer) must not
// pay for a copy of the whole buffer each time.
TEST(OutputStageTest, RendersAppendedToOneBufferGrowItGeometrically) {
  FormulaChip chip(Sine440);
  OutputStage stage(chip, 8'000);
  std::vector<std::int16_t> out;
  int capacityChanges = 0;
  std::size_t capacity = out.capacity();
  for (Nanos t = 1 * kMs; t <= 2'000 * kMs; t += 1 * kMs) {
    stage.RenderUntil(t, out);
    if (out.capacity() != capacity) {
      ++capacityChanges;
      capacity = out.capacity();
    }
  }
  ASSERT_EQ(out.size(), 16'000u);
  EXPECT_LE(capacityChanges, 32) << "2,000 renders, and the buffer grew on most of them";
}

// A click from the chip comes out centred the stage's delay later, and nothing
// of it is heard before the chip made it: the filter reaches ahead by less
// than the delay.
TEST(OutputStageTest, TheOutputTrailsTheChipByItsDelay) {
  const struct {
    std::int64_t rateHz;
    std::int64_t delay;  // native samples
  } cases[] = {{48'000, 33}, {44'100, 35}, {opl::kNativeRateHz, 32}, {96'000, 27}};
  constexpr std::int64_t kClickAt = 2'000;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rateHz) + " Hz");
    FormulaChip chip([](std::int64_t n) { return n == kClickAt ? std::int16_t{16'000} : 0; });
    OutputStage stage(chip, c.rateHz);
    EXPECT_EQ(stage.DelayNativeSamples(), c.delay);
    std::vector<std::int16_t> out;
    stage.RenderUntil(100 * kMs, out);
    const double ratio = static_cast<double>(c.rateHz) / opl::kNativeRateHz;
    const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
    EXPECT_NEAR(static_cast<double>(peak), static_cast<double>(kClickAt + c.delay) * ratio, 0.5);
    const auto clickTime = static_cast<std::ptrdiff_t>(static_cast<double>(kClickAt) * ratio);
    const auto silent = [](std::int16_t s) { return s == 0; };
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + clickTime, silent))
        << "heard before the chip made it";
  }
}

}  // namespace
}  // namespace platform::sound_card
