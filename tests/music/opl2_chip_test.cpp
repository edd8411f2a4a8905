#include "platform/devices/opl/opl2_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/devices/ports.h"

namespace platform::opl {
namespace {

constexpr Nanos kMs = kNanosPerMillisecond;
constexpr Nanos kUs = kNanosPerMicrosecond;

void Write(Opl2Chip& chip, std::uint8_t reg, std::uint8_t value, Nanos at) {
  chip.WritePort(ports::kOplIndex, reg, at);
  chip.WritePort(ports::kOplData, value, at);
}

// Channel 0 as a loud sine at about 440 Hz, keyed on at `at`.
void KeyOnSine(Opl2Chip& chip, Nanos at, std::uint8_t waveform = 0) {
  constexpr int kChannel = 0;
  constexpr std::uint8_t kMultiplier1 = 0x01;
  Write(chip, ModulatorRegister(kRegCharacter, kChannel), kSustained | kMultiplier1, at);
  Write(chip, CarrierRegister(kRegCharacter, kChannel), kSustained | kMultiplier1, at);
  // The modulator silent: a pure carrier.
  Write(chip, ModulatorRegister(kRegLevel, kChannel), kAttenuationBits, at);
  Write(chip, CarrierRegister(kRegLevel, kChannel), 0x00, at);
  // Instant attack, no decay.
  Write(chip, ModulatorRegister(kRegAttackDecay, kChannel), 0xF0, at);
  Write(chip, CarrierRegister(kRegAttackDecay, kChannel), 0xF0, at);
  Write(chip, ModulatorRegister(kRegSustainRelease, kChannel), 0x0F, at);
  Write(chip, CarrierRegister(kRegSustainRelease, kChannel), 0x0F, at);
  Write(chip, CarrierRegister(kRegWaveform, kChannel), waveform, at);
  Write(chip, ChannelRegister(kRegFeedback, kChannel), 0x00, at);
  Write(chip, ChannelRegister(kRegFNumberLow, kChannel), 0x41, at);
  Write(chip, ChannelRegister(kRegKeyBlock, kChannel), KeyBlockValue(true, 4, 0x241), at);
}

TEST(Opl2ChipTest, HandsOutExactlyTheSamplesUpToEachTimeAtAnyRate) {
  for (const std::int64_t rate : {48'000, 44'100, 22'050, 96'000}) {
    SCOPED_TRACE(rate);
    Opl2Chip chip(rate);
    std::vector<std::int16_t> out;
    Nanos until = 0;
    for (int step = 0; step < 40; ++step) {
      until += 1 * kUs + step * 733 * kUs;  // irregular steps
      chip.RenderUntil(until, out);
      ASSERT_EQ(static_cast<std::int64_t>(out.size()), ScaleExact(until, rate, kNanosPerSecond));
    }
    chip.RenderUntil(until, out);  // asking again for the same time adds nothing
    EXPECT_EQ(static_cast<std::int64_t>(out.size()), chip.SamplesRendered());
  }
}

// A caller that appends every render to one buffer (a WAV writer) must not
// pay for a copy of the whole buffer each time.
TEST(Opl2ChipTest, RendersAppendedToOneBufferGrowItGeometrically) {
  Opl2Chip chip(8'000);
  std::vector<std::int16_t> out;
  int capacityChanges = 0;
  std::size_t capacity = out.capacity();
  for (Nanos t = 1 * kMs; t <= 2'000 * kMs; t += 1 * kMs) {
    chip.RenderUntil(t, out);
    if (out.capacity() != capacity) {
      ++capacityChanges;
      capacity = out.capacity();
    }
  }
  ASSERT_EQ(out.size(), 16'000u);
  EXPECT_LE(capacityChanges, 32) << "2,000 renders, and the buffer grew on most of them";
}

// At the native rate the resampler only delays, so the output shows each
// native sample as it came from the emulator.
TEST(Opl2ChipTest, AWriteLandsOnTheNativeSampleOfItsTime) {
  auto render = [](Nanos keyOnAt) {
    Opl2Chip chip(kNativeRateHz);
    std::vector<std::int16_t> out;
    chip.RenderUntil(keyOnAt / 2, out);  // someone listens before the note
    KeyOnSine(chip, keyOnAt);
    chip.RenderUntil(60 * kMs, out);
    return out;
  };
  const std::vector<std::int16_t> atZero = render(0);
  const Nanos keyOnAt = 10 * kMs + 7 * kUs;
  const std::int64_t sample = NativeSampleAt(keyOnAt);
  const std::vector<std::int16_t> later = render(keyOnAt);
  for (std::int64_t j = 0; j < sample + 3; ++j) ASSERT_EQ(later[j], 0) << j;
  for (std::int64_t j = 0; j + sample < static_cast<std::int64_t>(later.size()); ++j) {
    ASSERT_EQ(later[j + sample], atZero[j]) << j;
  }
  // Within one native sample the exact time makes no difference; one sample
  // later it does.
  const Nanos sampleStart = ScaleExact(sample, kNanosPerSecond, kNativeRateHz) + 1;
  EXPECT_EQ(NativeSampleAt(sampleStart), sample);
  EXPECT_EQ(render(sampleStart), later);
  EXPECT_NE(render(ScaleExact(sample + 1, kNanosPerSecond, kNativeRateHz) + 1), later);
}

TEST(Opl2ChipTest, RenderingInPiecesGivesTheSameSoundAsInOneGo) {
  Opl2Chip whole(44'100);
  Opl2Chip pieces(44'100);
  for (Opl2Chip* chip : {&whole, &pieces}) {
    KeyOnSine(*chip, 1 * kMs);
    Write(*chip, ChannelRegister(kRegKeyBlock, 0), KeyBlockValue(false, 4, 0x241),
          30 * kMs + 17 * kUs);  // key off mid-way
    KeyOnSine(*chip, 45 * kMs + 1);
  }
  std::vector<std::int16_t> a;
  whole.RenderUntil(80 * kMs, a);
  std::vector<std::int16_t> b;
  for (Nanos t = 0; t <= 80 * kMs; t += 333 * kUs) pieces.RenderUntil(t, b);
  pieces.RenderUntil(80 * kMs, b);
  EXPECT_EQ(a, b);
  EXPECT_GT(*std::max_element(a.begin(), a.end()), 1000) << "the test note is heard";
}

TEST(Opl2ChipTest, WaveformsNeedTheEnableBitOfRegister01) {
  auto render = [](bool enable, std::uint8_t waveform) {
    Opl2Chip chip(48'000);
    if (enable) Write(chip, kRegTest, kWaveSelectEnable, 0);
    KeyOnSine(chip, 0, waveform);
    std::vector<std::int16_t> out;
    chip.RenderUntil(20 * kMs, out);
    return out;
  };
  EXPECT_EQ(render(false, 1), render(false, 0)) << "without the enable bit every wave is a sine";
  EXPECT_NE(render(true, 1), render(true, 0));
  EXPECT_EQ(render(true, 0), render(false, 0));
}

TEST(Opl2ChipTest, WritesNobodyListensToAreTakenWithoutRendering) {
  Opl2Chip chip(48'000);
  KeyOnSine(chip, 0);
  // Far more writes than the chip waits for, and nobody asks for sound.
  const int writes = 3 * static_cast<int>(Opl2Chip::kMaxPendingWrites);
  for (int i = 0; i < writes; ++i)
    Write(chip, ChannelRegister(kRegFNumberLow, 8), static_cast<std::uint8_t>(i), i * 10 * kUs);
  std::vector<std::int16_t> out;
  chip.RenderUntil(400 * kMs, out);
  EXPECT_EQ(static_cast<std::int64_t>(out.size()), ScaleExact(400 * kMs, 48'000, kNanosPerSecond));
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 48 * 200, [](std::int16_t s) {
    return s == 0;
  })) << "the unheard span comes out silent";
  EXPECT_GT(*std::max_element(out.end() - 48 * 5, out.end()), 1000)
      << "the note goes on from where the chip caught up";
}

TEST(Opl2ChipTest, StatusPortShowsTheTimersAsAnOpl2) {
  const struct {
    const char* what;
    std::uint8_t preset1;
    std::uint8_t preset2;
    std::uint8_t control;
    Nanos readAfter;
    std::uint8_t status;
  } cases[] = {
      {"idle", 0x00, 0x00, 0x00, 1 * kMs, 0x06},
      {"timer 1 just before its 80 us", 0xFF, 0x00, 0x01, 79 * kUs, 0x06},
      {"timer 1 at 80 us", 0xFF, 0x00, 0x01, 80 * kUs, 0xC6},
      {"timer 1 with preset 6: 250 steps", 0x06, 0x00, 0x01, 19'999 * kUs, 0x06},
      {"timer 1 with preset 6 at 20 ms", 0x06, 0x00, 0x01, 20 * kMs, 0xC6},
      {"timer 2 after 2 steps of 320 us", 0x00, 0xFE, 0x02, 640 * kUs, 0xA6},
      {"timer 2 one step short", 0x00, 0xFE, 0x02, 639 * kUs, 0x06},
      {"timer 1 masked", 0xFF, 0x00, 0x41, 1 * kMs, 0x06},
      {"both running, timer 2 masked", 0xFF, 0xFF, 0x23, 1 * kMs, 0xC6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Opl2Chip chip(48'000);
    const Nanos start = 5 * kMs;
    Write(chip, kRegTimer1, c.preset1, start);
    Write(chip, kRegTimer2, c.preset2, start);
    Write(chip, kRegTimerControl, c.control, start);
    EXPECT_EQ(chip.ReadPort(ports::kOplIndex, start + c.readAfter), c.status);
    EXPECT_EQ(chip.ReadPort(ports::kOplData, start + c.readAfter), 0xFF);
  }
}

TEST(Opl2ChipTest, TheIrqResetClearsTheFlagsAndTheTimerRunsOn) {
  Opl2Chip chip(48'000);
  Write(chip, kRegTimer1, 0xFF, 0);
  Write(chip, kRegTimerControl, kTimer1Start, 0);
  EXPECT_EQ(chip.ReadPort(ports::kOplIndex, 100 * kUs), 0xC6);
  Write(chip, kRegTimerControl, kTimerIrqReset, 100 * kUs);
  EXPECT_EQ(chip.ReadPort(ports::kOplIndex, 100 * kUs), 0x06);
  EXPECT_EQ(chip.ReadPort(ports::kOplIndex, 160 * kUs), 0xC6) << "the next overflow at 160 us";
  Write(chip, kRegTimerControl, 0x00, 200 * kUs);  // stopped
  Write(chip, kRegTimerControl, kTimerIrqReset, 200 * kUs);
  EXPECT_EQ(chip.ReadPort(ports::kOplIndex, 10 * kMs), 0x06);
}

}  // namespace
}  // namespace platform::opl
