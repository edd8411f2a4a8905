// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "intro/effect_geometry.h"
#include "music/music_calls.h"
#include "platform/machine/pc.h"
#include "screen/screen_utilities.h"

namespace intro {

// The main effect: the picture fades in, then bobs as a band of 180 rows; a
// lens glides across it with a doubled view inside a colour-cycling outline,
// and nine level bars follow the music, until a key is waiting.
class MagnifierEffect {
 public:
  MagnifierEffect(platform::Pc& pc, screen::ScreenUtilities& screen, music::MusicCalls& music);

  // The picture's writable pixels, 320 per row; set before the first call.
  void SetPicturePixels(const std::uint8_t* pixels) { PicturePixels = pixels; }

  // Returns when a keystroke is waiting, without reading it.
  void RunMagnifierEffect();

  // The steps of a frame, apart so that the work of a frame can be measured
  // without its retrace wait: the drawing into the canvas (up to the phase
  // step), the band's walls, the copy to the screen, the refill, the phase's
  // walls.
  void ComposeFrame();
  void BandWalls();
  void CopyCanvasToScreen();
  void RefillCanvas();
  void PhaseWalls();

  // State, for those who watch the effect.
  std::uint8_t BandRow = 0;
  std::uint8_t BandRowDir = 0;
  std::int16_t LensX = 0;
  std::int16_t LensY = 0;
  std::uint8_t LensDirX = 0;
  std::uint8_t LensDirY = 0;
  std::uint16_t BluePhase = 0;
  std::uint8_t BluePhaseDir = 0;
  std::array<std::uint8_t, kCanvasHeight * kCanvasWidth> WorkBuffer{};
  std::array<std::uint8_t, kLensSide * kLensSide> LensBuffer{};
  music::PlayerStatusBlock Status{};

 private:
  void PresentCanvas();
  void StepBandAndLens();
  void Magnify();
  void DrawOutline();
  void DrawBars();
  std::uint8_t& Canvas(int column, int row) {
    return WorkBuffer[static_cast<std::size_t>(row * kCanvasWidth + column)];
  }
  std::uint8_t& Lens(int p, int q) {
    return LensBuffer[static_cast<std::size_t>((p - 1) * kLensSide + (q - 1))];
  }

  platform::Pc& pc_;
  screen::ScreenUtilities& screen_;
  music::MusicCalls& music_;
  const std::uint8_t* PicturePixels = nullptr;
};

}  // namespace intro
