// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/phase_hashes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace hosts::web {
namespace {

platform::VideoFrame Frame(platform::Nanos time, platform::VideoMode mode) {
  platform::VideoFrame frame;
  frame.time = time;
  frame.mode = mode;
  return frame;
}

// Sound at 1000 Hz, so that a millisecond is a sample: a phase's sound ends
// at its last frame, and the credits' runs on to the end.
TEST(PhaseHashes, SplitsFramesAndSoundAtTheModeChanges) {
  constexpr auto kText = platform::VideoMode::kText80x25;
  constexpr auto kGraphics = platform::VideoMode::kGraphics320x200;
  constexpr platform::Nanos kMs = platform::kNanosPerMillisecond;
  PhaseHashes hashes(1000);
  for (const auto& [ms, mode] : std::vector<std::pair<int, platform::VideoMode>>{{10, kText},
                                                                                 {20, kText},
                                                                                 {30, kGraphics},
                                                                                 {40, kGraphics},
                                                                                 {50, kGraphics},
                                                                                 {60, kText}}) {
    platform::VideoFrame frame = Frame(ms * kMs, mode);
    hashes.OnFrame(frame);
  }
  std::vector<std::int16_t> sound(75);
  for (std::size_t k = 0; k < sound.size(); ++k) sound[k] = static_cast<std::int16_t>(k);
  hashes.OnAudio(std::span(sound).first(33), 33 * kMs);
  hashes.OnAudio(std::span(sound).subspan(33), 75 * kMs);

  const auto phases = hashes.Phases();
  EXPECT_EQ(phases[0].frames, 2u);
  EXPECT_EQ(phases[1].frames, 3u);
  EXPECT_EQ(phases[2].frames, 1u);
  EXPECT_EQ(phases[0].samples, 20u);  // to the banner's last frame at 20 ms
  EXPECT_EQ(phases[1].samples, 30u);  // to the effect's last frame at 50 ms
  EXPECT_EQ(phases[2].samples, 25u);  // the rest

  // The effect's sound hash is that of samples 20 to 49, two bytes each, low first.
  render::Fnv1a effect;
  for (std::size_t k = 20; k < 50; ++k) {
    const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(k), 0};
    effect.Add(bytes);
  }
  EXPECT_EQ(phases[1].audioHash, effect.value());
  EXPECT_NE(phases[0].frameHash, phases[2].frameHash);
}

TEST(PhaseHashes, TheJsonNamesEveryPhase) {
  PhaseHashes hashes(48000);
  platform::VideoFrame frame = Frame(0, platform::VideoMode::kText80x25);
  hashes.OnFrame(frame);
  const std::string json = hashes.Json(0);
  EXPECT_EQ(json.rfind("{\"exitCode\":0,\"phases\":[{\"name\":\"banner\",\"frames\":1,", 0), 0u)
      << json;
  EXPECT_NE(json.find("\"name\":\"effect\",\"frames\":0,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\":\"credits\",\"frames\":0,"), std::string::npos) << json;
}

}  // namespace
}  // namespace hosts::web
