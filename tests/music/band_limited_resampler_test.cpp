#include "platform/devices/opl/band_limited_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::opl {
namespace {

// Something with every frequency in it, the same on every run.
std::vector<float> Noise(std::size_t count) {
  std::vector<float> samples(count);
  std::uint32_t state = 12345;
  for (float& sample : samples) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) - 0.5f;
  }
  return samples;
}

// All of `input`, pushed in pieces of the given sizes in turn.
std::vector<float> Resample(std::int64_t outputRateHz, double stretch, std::span<const float> input,
                            const std::vector<std::size_t>& pieces) {
  BandLimitedResampler resampler(49'716, outputRateHz);
  resampler.SetStretch(stretch);
  std::vector<float> output;
  for (std::size_t at = 0, k = 0; at < input.size(); at += pieces[k], k = (k + 1) % pieces.size()) {
    resampler.Push(input.subspan(at, std::min(pieces[k], input.size() - at)));
    const std::span<const float> ready = resampler.Take(resampler.Ready());
    output.insert(output.end(), ready.begin(), ready.end());
  }
  return output;
}

// The machine hands sound over at times of its own choosing; what is heard
// must not depend on them.
TEST(BandLimitedResamplerTest, TheSoundDoesNotDependOnHowTheStreamIsCut) {
  const std::vector<float> input = Noise(30'000);
  for (const std::int64_t rate : {44'100, 48'000, 8'000, 96'000}) {
    for (const double stretch : {1.0, 0.95, 1.07}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, stretched by " + std::to_string(stretch));
      const std::vector<float> whole = Resample(rate, stretch, input, {input.size()});
      ASSERT_GT(whole.size(), 1'000u);
      for (const std::vector<std::size_t>& pieces :
           std::vector<std::vector<std::size_t>>{{1}, {7, 1'500, 3}, {994}, {4'096, 1}}) {
        const std::vector<float> cut = Resample(rate, stretch, input, pieces);
        EXPECT_EQ(cut, whole) << "in pieces of " << pieces[0] << " first";
      }
    }
  }
}

// At equal rates an impulse comes out as the filter itself: centred on the
// delay the resampler names, and the same on both sides of it.
TEST(BandLimitedResamplerTest, AnImpulseComesOutCentredOnTheDelay) {
  BandLimitedResampler resampler(49'716, 49'716);
  const std::int64_t delay = resampler.DelayInputSamples();
  constexpr std::size_t kAt = 100;
  std::vector<float> input(400, 0.0f);
  input[kAt] = 1.0f;
  resampler.Push(input);
  const std::span<const float> out = resampler.Take(resampler.Ready());
  const auto centre = static_cast<std::size_t>(delay) + kAt;
  ASSERT_GT(out.size(), centre + 50);
  EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(),
            static_cast<std::ptrdiff_t>(centre));
  for (std::size_t j = 1; j <= 50; ++j) ASSERT_EQ(out[centre - j], out[centre + j]) << j;
}

TEST(BandLimitedResamplerTest, RefusesWhatItCannotDo) {
  const struct {
    std::int64_t inputHz;
    std::int64_t outputHz;
  } rates[] = {{0, 48'000}, {49'716, -1}, {49'716, 100}, {100, 49'716}};
  for (const auto& r : rates) {
    EXPECT_THROW(BandLimitedResampler(r.inputHz, r.outputHz), std::invalid_argument)
        << r.inputHz << " Hz to " << r.outputHz << " Hz";
  }
  BandLimitedResampler resampler(49'716, 48'000);
  EXPECT_THROW(resampler.Take(resampler.Ready() + 1), std::logic_error);
}

}  // namespace
}  // namespace platform::opl
