// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "intro/credits.h"
#include "intro/magnifier_effect.h"
#include "music/music_calls.h"
#include "platform/machine/pc.h"
#include "screen/screen_utilities.h"

namespace intro {

// The whole intro: its state lives here, zero at start, for the whole run.
class Intro {
 public:
  explicit Intro(platform::Pc& pc);

  // The start-up sequence, the effect and the credits; ends the process.
  [[noreturn]] void Run();

  // For those who watch the run.
  const MagnifierEffect& effect() const { return effect_; }
  const music::MusicModule& module() const { return musicModule_; }

 private:
  void ProgressDot();
  void ExtractMusic();
  void PreparePicture();

  platform::Pc& pc_;
  screen::ScreenUtilities screen_;
  music::MusicCalls music_;
  music::MusicModule musicModule_{};
  screen::Palette PicturePalette{};
  // The picture's pixels in writable storage: row 0 is cleared in place.
  std::array<std::uint8_t, kPictureWidth * kPictureHeight> pictureStorage_{};
  std::uint8_t* PicturePixels = nullptr;
  MagnifierEffect effect_;
  Credits credits_;
};

}  // namespace intro
