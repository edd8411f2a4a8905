// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/opl/opl2_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <span>
#include <vector>

#include "platform/devices/ports.h"
#include "platform/devices/sound_card/output_stage.h"
#include "tests/support/sine_fit.h"

namespace platform::opl {
namespace {

constexpr Nanos kMs = kNanosPerMillisecond;
constexpr Nanos kUs = kNanosPerMicrosecond;

void Write(Opl2Chip& chip, std::uint8_t reg, std::uint8_t value, Nanos at) {
  chip.WritePort(ports::kOplIndex, reg, at);
  chip.WritePort(ports::kOplData, value, at);
}

struct Tone {
  std::uint8_t multiplier;  // the register's code: 1 to 10 as they are, 14 and 15 for 15
  int block;
  int fNumber;
  // What the chip makes of it: F-number * multiplier * 49,716 Hz / 2^(20 - block).
  double Hz() const {
    const double times = multiplier < 14 ? multiplier : 15;
    return fNumber * times * kNativeRateHz / static_cast<double>(1 << (20 - block));
  }
};
constexpr Tone kA440{0x01, 4, 0x241};

// Channel 0 as one loud sine (or another waveform), keyed on at `at`.
void KeyOnTone(Opl2Chip& chip, Nanos at, Tone tone, std::uint8_t waveform = 0) {
  constexpr int kChannel = 0;
  Write(chip, ModulatorRegister(kRegCharacter, kChannel), kSustained | tone.multiplier, at);
  Write(chip, CarrierRegister(kRegCharacter, kChannel), kSustained | tone.multiplier, at);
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
  Write(chip, ChannelRegister(kRegFNumberLow, kChannel),
        static_cast<std::uint8_t>(tone.fNumber & 0xFF), at);
  Write(chip, ChannelRegister(kRegKeyBlock, kChannel),
        KeyBlockValue(true, tone.block, static_cast<std::uint16_t>(tone.fNumber)), at);
}

// Channel 0 as a loud sine at about 440 Hz, keyed on at `at`.
void KeyOnSine(Opl2Chip& chip, Nanos at, std::uint8_t waveform = 0) {
  KeyOnTone(chip, at, kA440, waveform);
}

// The chip's own samples up to machine time `until`.
std::vector<std::int16_t> NativeUntil(Opl2Chip& chip, Nanos until) {
  std::vector<std::int16_t> out;
  chip.RenderSamples(NativeSampleAt(until), out);
  return out;
}

// The chip behind its sound card's output stage, as the hosts hear it.
struct Card {
  explicit Card(std::int64_t rateHz) : out(chip, rateHz) {}
  Opl2Chip chip;
  sound_card::OutputStage out;
};

// The amplitude of the sine at `hz` in `samples`.
double AmplitudeAt(std::span<const std::int16_t> samples, double hz, double rateHz) {
  return testsupport::FitSine(samples, hz / rateHz).amplitude;
}

// A later write shows as the same sound, later by exactly the chip samples
// between the two.
TEST(Opl2ChipTest, AWriteLandsOnTheNativeSampleOfItsTime) {
  auto render = [](Nanos keyOnAt) {
    Opl2Chip chip;
    std::vector<std::int16_t> out = NativeUntil(chip, keyOnAt / 2);  // heard before the note
    KeyOnSine(chip, keyOnAt);
    chip.RenderSamples(NativeSampleAt(60 * kMs), out);
    return out;
  };
  const std::vector<std::int16_t> atZero = render(0);
  const Nanos keyOnAt = 10 * kMs + 7 * kUs;
  const std::int64_t sample = NativeSampleAt(keyOnAt);
  const std::vector<std::int16_t> later = render(keyOnAt);
  ASSERT_EQ(later.size(), static_cast<std::size_t>(NativeSampleAt(60 * kMs)));
  for (std::int64_t j = 0; j < sample; ++j) ASSERT_EQ(later[j], 0) << j;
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

// The writes wait for their samples across renders, and the output stage
// carries its filter across them.
TEST(Opl2ChipTest, RenderingInPiecesGivesTheSameSoundAsInOneGo) {
  Card whole(44'100);
  Card pieces(44'100);
  for (Card* card : {&whole, &pieces}) {
    KeyOnSine(card->chip, 1 * kMs);
    Write(card->chip, ChannelRegister(kRegKeyBlock, 0), KeyBlockValue(false, 4, 0x241),
          30 * kMs + 17 * kUs);  // key off mid-way
    KeyOnSine(card->chip, 45 * kMs + 1);
  }
  std::vector<std::int16_t> a;
  whole.out.RenderUntil(80 * kMs, a);
  std::vector<std::int16_t> b;
  for (Nanos t = 0; t <= 80 * kMs; t += 333 * kUs) pieces.out.RenderUntil(t, b);
  pieces.out.RenderUntil(80 * kMs, b);
  EXPECT_EQ(a, b);
  EXPECT_GT(*std::max_element(a.begin(), a.end()), 1000) << "the test note is heard";
}

// Tones the output rate can carry keep their level; one above its Nyquist
// frequency must not come back mirrored below it, where it was never played.
TEST(Opl2ChipTest, TheCardKeepsWhatItsRateCarriesAndFoldsNothingBack) {
  constexpr std::int64_t kRate = 48'000;
  const struct {
    const char* what;
    Tone tone;
  } cases[] = {
      {"1 kHz", {0x02, 4, 0x2B0}},
      {"28 Hz, above the DC block's corner", {0x01, 0, 600}},
      {"15.5 kHz", {0x05, 7, 0x200}},
      {"24.1 kHz, above 24 kHz", {0x0F, 7, 265}},
  };
  auto render = [](std::int64_t rate, Tone tone) {
    Card card(rate);
    KeyOnTone(card.chip, 0, tone);
    std::vector<std::int16_t> out;
    card.out.RenderUntil(600 * kMs, out);
    // The last half second, well after the attack and the DC block's settling.
    return std::vector<std::int16_t>(out.end() - rate / 2, out.end());
  };
  // Every carrier at full level is a sine of the same amplitude; at the
  // native rate a 1 kHz one passes the DC block and the resampler as it is.
  const double fullLevel =
      AmplitudeAt(render(kNativeRateHz, cases[0].tone), cases[0].tone.Hz(), kNativeRateHz);
  ASSERT_GT(fullLevel, 1000.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double hz = c.tone.Hz();
    const bool carried = hz < kRate / 2.0;
    const double heardHz = carried ? hz : kRate - hz;
    const double db =
        20 * std::log10(AmplitudeAt(render(kRate, c.tone), heardHz, kRate) / fullLevel);
    if (carried) {
      EXPECT_NEAR(db, 0.0, 0.5);
    } else {
      EXPECT_LT(db, -60.0) << "heard at " << heardHz << " Hz";
    }
  }
}

// The half sine sits above zero; what a sound card puts out does not.
TEST(Opl2ChipTest, TheCardsOutputHasNoDirectCurrent) {
  Card card(48'000);
  Write(card.chip, kRegTest, kWaveSelectEnable, 0);
  KeyOnSine(card.chip, 0, /*waveform=*/1);
  std::vector<std::int16_t> out;
  card.out.RenderUntil(800 * kMs, out);
  const std::span<const std::int16_t> settled(out.end() - 48 * 200, out.end());
  const double mean =
      std::accumulate(settled.begin(), settled.end(), 0.0) / static_cast<double>(settled.size());
  const auto [low, high] = std::minmax_element(settled.begin(), settled.end());
  ASSERT_GT(*high - *low, 3000) << "the half sine is heard";
  EXPECT_LT(std::abs(mean), 0.005 * (*high - *low));
}

TEST(Opl2ChipTest, WaveformsNeedTheEnableBitOfRegister01) {
  auto render = [](bool enable, std::uint8_t waveform) {
    Opl2Chip chip;
    if (enable) Write(chip, kRegTest, kWaveSelectEnable, 0);
    KeyOnSine(chip, 0, waveform);
    return NativeUntil(chip, 20 * kMs);
  };
  EXPECT_EQ(render(false, 1), render(false, 0)) << "without the enable bit every wave is a sine";
  EXPECT_NE(render(true, 1), render(true, 0));
  EXPECT_EQ(render(true, 0), render(false, 0));
}

TEST(Opl2ChipTest, WritesNobodyListensToAreTakenWithoutRendering) {
  Opl2Chip chip;
  KeyOnSine(chip, 0);
  // Far more writes than the chip waits for, and nobody asks for sound.
  const int writes = 3 * static_cast<int>(Opl2Chip::kMaxPendingWrites);
  for (int i = 0; i < writes; ++i)
    Write(chip, ChannelRegister(kRegFNumberLow, 8), static_cast<std::uint8_t>(i), i * 10 * kUs);
  const std::vector<std::int16_t> out = NativeUntil(chip, 400 * kMs);
  ASSERT_EQ(static_cast<std::int64_t>(out.size()), NativeSampleAt(400 * kMs));
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + NativeSampleAt(200 * kMs), [](std::int16_t s) {
    return s == 0;
  })) << "the unheard span comes out silent";
  EXPECT_GT(*std::max_element(out.end() - NativeSampleAt(5 * kMs), out.end()), 1000)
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
    Opl2Chip chip;
    const Nanos start = 5 * kMs;
    Write(chip, kRegTimer1, c.preset1, start);
    Write(chip, kRegTimer2, c.preset2, start);
    Write(chip, kRegTimerControl, c.control, start);
    EXPECT_EQ(chip.ReadPort(ports::kOplIndex, start + c.readAfter), c.status);
    EXPECT_EQ(chip.ReadPort(ports::kOplData, start + c.readAfter), 0xFF);
  }
}

TEST(Opl2ChipTest, TheIrqResetClearsTheFlagsAndTheTimerRunsOn) {
  Opl2Chip chip;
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
