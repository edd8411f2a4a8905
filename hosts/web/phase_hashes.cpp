// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/phase_hashes.h"

#include <algorithm>

namespace hosts::web {
namespace {

// Sorts frames into phases as they arrive but cuts the sound only afterwards. OnFrame hashes each
// frame into the current phase and notes the time at which a phase ends; OnAudio just stores
// samples. Phases then turns those times into sample positions and hashes each slice, and Json
// writes the result as text.
constexpr std::array<const char*, PhaseHashes::kPhaseCount> kPhaseNames = {"banner", "effect",
                                                                           "credits"};

// A frame counts by what it showed and when.
void AddFrame(render::Fnv1a& hash, const platform::VideoFrame& f) {
  hash.Add(static_cast<std::uint64_t>(f.time));
  hash.Add(render::PictureHash(f));
}

}  // namespace

void PhaseHashes::OnFrame(platform::VideoFrame& frame) {
  const bool graphics = frame.mode == platform::VideoMode::kGraphics320x200;
  // The phase only moves forward, so graphics frames after the credits began still count as
  // credits. anyFrame_ ensures lastFrameTime_ comes from a real frame before it is stored as an
  // end.
  if (anyFrame_ && ((phase_ == 0 && graphics) || (phase_ == 1 && !graphics))) {
    phaseEnds_.push_back(lastFrameTime_);
    ++phase_;
  }
  AddFrame(frameHashes_[phase_], frame);
  ++frameCounts_[phase_];
  anyFrame_ = true;
  lastFrameTime_ = frame.time;
}

void PhaseHashes::OnAudio(std::span<const std::int16_t> samples, platform::Nanos) {
  samples_.insert(samples_.end(), samples.begin(), samples.end());
}

std::array<PhaseHashes::Phase, PhaseHashes::kPhaseCount> PhaseHashes::Phases() const {
  std::array<Phase, kPhaseCount> phases{};
  std::size_t start = 0;
  for (std::size_t p = 0; p < kPhaseCount; ++p) {
    // The samples of machine time up to a phase's end, as the chip rounds them.
    std::size_t end = samples_.size();
    // A phase with no recorded end takes all remaining sound: a run that stops in the banner gives
    // it every sample and leaves the later phases empty. At 48000 Hz, an end at 2 s cuts at sample
    // 96000.
    if (p < phaseEnds_.size()) {
      end = std::min(end, static_cast<std::size_t>(platform::ScaleExact(
                              phaseEnds_[p], audioRateHz_, platform::kNanosPerSecond)));
    }
    // Never below start, or the unsigned end - start would wrap.
    end = std::max(end, start);
    render::Fnv1a audio;
    for (std::size_t k = start; k < end; ++k) {
      const auto sample = static_cast<std::uint16_t>(samples_[k]);
      // The sample's two bytes, low first, as they lie in memory on both hosts.
      const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(sample & 0xFF),
                                     static_cast<std::uint8_t>(sample >> 8)};
      audio.Add(bytes);
    }
    phases[p] =
        Phase{kPhaseNames[p], frameCounts_[p], frameHashes_[p].value(), end - start, audio.value()};
    start = end;
  }
  return phases;
}

std::string PhaseHashes::Json(int exitCode) const {
  std::string json = "{\"exitCode\":" + std::to_string(exitCode) + ",\"phases\":[";
  const auto phases = Phases();
  for (std::size_t p = 0; p < phases.size(); ++p) {
    const Phase& phase = phases[p];
    if (p > 0) json += ',';
    // The hashes are quoted because a JavaScript number cannot hold every 64-bit value exactly.
    json += std::string("{\"name\":\"") + phase.name +
            "\",\"frames\":" + std::to_string(phase.frames) + ",\"frameHash\":\"" +
            render::HashText(phase.frameHash) + "\",\"samples\":" + std::to_string(phase.samples) +
            ",\"audioHash\":\"" + render::HashText(phase.audioHash) + "\"}";
  }
  return json + "]}";
}

}  // namespace hosts::web
