// SPDX-License-Identifier: GPL-2.0-or-later
#include "intro/magnifier_effect.h"

#include "platform/devices/memory_map.h"

namespace intro {
namespace {

// The entry copy stops short of the whole picture: rows 0 to 197 and 140
// pixels of row 198.
constexpr std::uint16_t kEntryCopyBytes = 63500;

}  // namespace

MagnifierEffect::MagnifierEffect(platform::Pc& pc, screen::ScreenUtilities& screen,
                                 music::MusicCalls& music)
    : pc_(pc), screen_(screen), music_(music) {}

void MagnifierEffect::RunMagnifierEffect() {
  // BandRowDir keeps its value from the call before.
  BandRow = 1;
  LensDirX = 1;
  LensDirY = 1;
  LensX = 100;
  LensY = 34;
  BluePhaseDir = 1;
  BluePhase = 1;
  screen_.SaveAndBlackPalette();
  platform::Runtime::Move(PicturePixels,
                          pc_.Memory(platform::memory::kGraphicsSegment, 0, kEntryCopyBytes).data(),
                          kEntryCopyBytes);
  screen_.FadeIn(1);
  // The keystroke test comes last: at least one frame is always shown.
  do {
    ComposeFrame();
    PresentCanvas();
    PhaseWalls();
  } while (!pc_.console().KeyPressed());
}

void MagnifierEffect::ComposeFrame() {
  StepBandAndLens();
  Magnify();
  screen_.SetDacEntry(kOutlineColour, static_cast<std::int16_t>(LensY % 63),
                      static_cast<std::int16_t>(LensX % 63),
                      static_cast<std::int16_t>(BluePhase % 63));
  DrawOutline();
  music_.ReadPlayerStatus(Status);
  DrawBars();
  if (BluePhaseDir == 1) BluePhase = static_cast<std::uint16_t>(BluePhase + 2);
  if (BluePhaseDir == 0) BluePhase = static_cast<std::uint16_t>(BluePhase - 7);
}

void MagnifierEffect::StepBandAndLens() {
  if (BandRowDir == 1) ++BandRow;
  if (BandRowDir == 0) --BandRow;
  // The walls look at the position before this frame's move.
  if (LensY > 135) LensDirY = 0;
  if (LensY < 5) LensDirY = 1;
  if (LensX > 215) LensDirX = 0;
  if (LensX < 5) LensDirX = 1;
  if (LensDirX == 1) LensX = static_cast<std::int16_t>(LensX + 1);
  if (LensDirX == 0) LensX = static_cast<std::int16_t>(LensX - 2);
  if (LensDirY == 1) LensY = static_cast<std::int16_t>(LensY + 2);
  if (LensDirY == 0) LensY = static_cast<std::int16_t>(LensY - 1);
}

void MagnifierEffect::Magnify() {
  // The snapshot comes from the freshly refilled picture, so the lens never
  // enlarges an outline or a bar.
  for (int p = 1; p <= kLensInterior; ++p) {
    for (int q = 1; q <= kLensInterior; ++q) Lens(p, q) = Canvas(LensX + p, LensY + q);
  }
  for (int p = 1; p <= kLensInterior; ++p) {
    for (int q = 1; q <= kLensInterior; ++q) {
      Canvas(LensX + p, LensY + q) = Lens(MagnifiedSourceOffset(p), MagnifiedSourceOffset(q));
    }
  }
}

void MagnifierEffect::DrawOutline() {
  for (int k = 0; k <= kOutlineLast; ++k) {
    Canvas(LensX, LensY + k) = kOutlineColour;
    Canvas(LensX + kOutlineLast, LensY + k) = kOutlineColour;
    Canvas(LensX + k, LensY) = kOutlineColour;
    Canvas(LensX + k, LensY + kOutlineLast) = kOutlineColour;
  }
}

void MagnifierEffect::DrawBars() {
  // Thousands of draws a frame: the seed is kept in a local, which the
  // canvas's byte stores cannot alias, and a row's twenty draws are made at once.
  platform::Runtime& runtime = pc_.runtime();
  std::uint32_t seed = runtime.RandSeed();
  DrawLevelBars(WorkBuffer, Status.EqualizerLevels, BandRow,
                [&seed] { return platform::random::ZeroDraws<kBarWidth>(seed, 2); });
  runtime.SetRandSeed(seed);
}

void MagnifierEffect::CopyCanvasToScreen() {
  // The screen rows under the band, as one stretch of the window: at BandRow
  // 21 the last row lands on screen row 200, behind the visible 64,000 bytes
  // but inside the 64 KiB window.
  const auto band = pc_.Memory(platform::memory::kGraphicsSegment,
                               static_cast<std::uint16_t>(BandRow * kPictureWidth),
                               (kCanvasRowsShown - 1) * kPictureWidth + kCanvasColumnsShown);
  for (int i = 0; i < kCanvasRowsShown; ++i) {
    platform::Runtime::Move(&WorkBuffer[static_cast<std::size_t>(i * kCanvasWidth)],
                            band.data() + i * kPictureWidth, kCanvasColumnsShown);
  }
}

void MagnifierEffect::RefillCanvas() {
  for (int i = 0; i < kPictureHeight; ++i) {
    platform::Runtime::Move(PicturePixels + i * kPictureWidth,
                            &WorkBuffer[static_cast<std::size_t>(i * kCanvasWidth)],
                            kCanvasColumnsShown);
  }
}

void MagnifierEffect::BandWalls() {
  if (BandRow > 20) BandRowDir = 0;
  if (BandRow < 2) BandRowDir = 1;
}

void MagnifierEffect::PhaseWalls() {
  if (BluePhase > 115) BluePhaseDir = 0;
  if (BluePhase < 10) BluePhaseDir = 1;
}

void MagnifierEffect::PresentCanvas() {
  BandWalls();
  CopyCanvasToScreen();
  screen_.WaitVerticalRetrace();
  RefillCanvas();
}

}  // namespace intro
