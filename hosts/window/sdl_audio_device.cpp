// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/sdl_audio_device.h"

namespace hosts::sdl {
namespace {

// The device's buffer: 10 ms, a whole number of milliseconds, because SDL
// paces a device without a clock of its own (its dummy driver, a device that
// went away) by sleeping whole milliseconds per buffer.
constexpr int kDeviceBufferMs = 10;
constexpr int kStereoFrameBytes = 2 * static_cast<int>(sizeof(std::int16_t));

}  // namespace

// The device's own rate when it is one of the usual two, so that nothing
// resamples behind the sound card's own resampler.
int AudioDevice::PreferredRate() {
  SDL_AudioSpec spec{};
  if (SDL_GetDefaultAudioInfo(nullptr, &spec, 0) == 0 &&
      (spec.freq == 44'100 || spec.freq == 48'000)) {
    return spec.freq;
  }
  return kFallbackRateHz;
}

AudioDevice::~AudioDevice() {
  if (id_ != 0) SDL_CloseAudioDevice(id_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::optional<std::string> AudioDevice::Open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string(SDL_GetError());
  subsystem_ = true;
  SDL_AudioSpec wanted{};
  wanted.freq = PreferredRate();
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = static_cast<Uint16>(wanted.freq * kDeviceBufferMs / 1000);
  SDL_AudioSpec obtained{};
  id_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id_ == 0) return std::string(SDL_GetError());
  rateHz_ = obtained.freq;
  bufferFrames_ = obtained.samples;
  SDL_PauseAudioDevice(id_, 0);
  return std::nullopt;
}

std::size_t AudioDevice::QueuedFrames() const {
  return SDL_GetQueuedAudioSize(id_) / kStereoFrameBytes;
}

void AudioDevice::Clear() { SDL_ClearQueuedAudio(id_); }

void AudioDevice::Queue(const std::vector<std::int16_t>& stereo) {
  SDL_QueueAudio(id_, stereo.data(), static_cast<Uint32>(stereo.size() * sizeof(std::int16_t)));
}

}  // namespace hosts::sdl
