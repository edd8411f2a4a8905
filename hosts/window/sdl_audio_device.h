// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hosts::sdl {

// SDL's sound device, fed through its queue: opened on the window's thread
// before the run, fed on the machine's (SDL's queue takes its own lock).
class AudioDevice {
 public:
  AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  ~AudioDevice();

  // On failure returns why, and the intro runs silent.
  std::optional<std::string> Open();

  bool IsOpen() const { return id_ != 0; }
  int RateHz() const { return rateHz_; }
  std::size_t BufferFrames() const { return bufferFrames_; }
  std::size_t QueuedFrames() const;
  void Clear();
  void Queue(const std::vector<std::int16_t>& stereo);

 private:
  static int PreferredRate();

  // Taken when the device does not say, and kept by a device that did not open.
  static constexpr int kFallbackRateHz = 48'000;

  bool subsystem_ = false;
  SDL_AudioDeviceID id_ = 0;
  int rateHz_ = kFallbackRateHz;
  std::size_t bufferFrames_ = 0;
};

}  // namespace hosts::sdl
