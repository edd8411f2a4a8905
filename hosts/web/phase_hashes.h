// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hosts/render/picture_hash.h"
#include "platform/devices/sound_card/audio_sink.h"
#include "platform/devices/vga/frame.h"

namespace hosts::web {

// A run on the virtual clock is hashed with its audio at this rate, handed
// over in these steps, so that its figures compare with a native run's.
inline constexpr std::int64_t kHashedAudioRateHz = 48000;
inline constexpr platform::Nanos kHashedAudioPeriodNs = 20 * platform::kNanosPerMillisecond;

// A run in its three phases: the banner (the text frames before the first
// mode 13h frame), the effect (the mode 13h frames) and the credits (the text
// frames after them), each with the hash of its frames and of its sound. A
// phase's sound ends at the time of its last frame; the credits' runs on to
// the end. The same figures for the same run on any host say it showed and
// played the same, to the pixel and the sample.
class PhaseHashes final : public platform::FrameSink, public platform::AudioSink {
 public:
  explicit PhaseHashes(std::int64_t audioRateHz) : audioRateHz_(audioRateHz) {}

  void OnFrame(platform::VideoFrame& frame) override;
  void OnAudio(std::span<const std::int16_t> samples, platform::Nanos until) override;

  struct Phase {
    const char* name;
    std::uint64_t frames = 0;
    std::uint64_t frameHash = 0;
    std::uint64_t samples = 0;
    std::uint64_t audioHash = 0;
  };
  static constexpr std::size_t kPhaseCount = 3;
  // After the run, with its audio flushed.
  std::array<Phase, kPhaseCount> Phases() const;
  // {"exitCode":0,"phases":[{"name":"banner","frames":195,"frameHash":"0x…",…},…]}
  std::string Json(int exitCode) const;

 private:
  std::int64_t audioRateHz_;
  std::size_t phase_ = 0;
  bool anyFrame_ = false;
  platform::Nanos lastFrameTime_ = 0;
  std::array<render::Fnv1a, kPhaseCount> frameHashes_;
  std::array<std::uint64_t, kPhaseCount> frameCounts_{};
  std::vector<platform::Nanos> phaseEnds_;
  std::vector<std::int16_t> samples_;
};

}  // namespace hosts::web
