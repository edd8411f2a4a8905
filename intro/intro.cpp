// SPDX-License-Identifier: GPL-2.0-or-later
#include "intro/intro.h"

#include <cstring>

#include "assets/embedded_assets.h"
#include "platform/bios/bios_data_area.h"
#include "platform/devices/memory_map.h"

namespace intro {
namespace {

constexpr const char* kTemporaryFile = "TeMP.FLi";
constexpr int kLightGrey = 7;
// One random draw below this for every byte written; a dot when it is 50.
constexpr std::uint16_t kDotOdds = 600;
constexpr std::uint16_t kDotDraw = 50;

}  // namespace

Intro::Intro(platform::Pc& pc)
    : pc_(pc),
      screen_(pc),
      music_(pc),
      effect_(pc, screen_, music_),
      credits_(pc, screen_, music_, musicModule_) {}

void Intro::ProgressDot() { pc_.console().Write('.'); }

void Intro::ExtractMusic() {
  platform::Runtime& runtime = pc_.runtime();
  const auto block = assets::MusicBlock();
  platform::FileHandle file = runtime.Rewrite(kTemporaryFile);
  ProgressDot();
  for (std::uint16_t i = 0; i < block.size(); ++i) {
    runtime.WriteByte(file, block[i]);
    if (runtime.Random(kDotOdds) == kDotDraw) ProgressDot();
  }
  runtime.Close(file);
  ProgressDot();
}

void Intro::PreparePicture() {
  const auto picture = assets::PictureBlock();
  std::memcpy(PicturePalette.data(), picture.data() + assets::kPicturePaletteOffset,
              assets::kPicturePaletteSize);
  std::memcpy(pictureStorage_.data(), picture.data() + assets::kPicturePixelsOffset,
              assets::kPicturePixelCount);
  PicturePixels = pictureStorage_.data();
  // Row 0 is left behind on the screen rows above the moving band: it must be
  // black. Column 0 keeps its stored value.
  std::memset(PicturePixels + 1, 0, kPictureWidth - 1);
  effect_.SetPicturePixels(PicturePixels);
}

void Intro::Run() {
  platform::Console& console = pc_.console();
  screen_.InitScreenUtilities();

  console.WriteLine();
  pc_.bios().SetCursorShape(0x20, 0x00);
  screen_.TypeText("JuST w8..", 1, static_cast<std::int16_t>(console.WhereY()), true, false, true,
                   kLightGrey, 200);

  ExtractMusic();
  musicModule_.FileName = kTemporaryFile;
  music_.LoadMusicModule(musicModule_);
  if (musicModule_.Loaded) {
    ProgressDot();
    music_.StartMusic({musicModule_.Data, musicModule_.Size}, false, true);
    // Keys typed during the banner and the extraction are dropped.
    using namespace platform::memory;
    pc_.WriteWord(kBiosDataSegment, kBdaKeyboardHead,
                  pc_.ReadWord(kBiosDataSegment, kBdaKeyboardTail));
  }
  ProgressDot();
  pc_.runtime().Erase(kTemporaryFile);
  ProgressDot();
  ProgressDot();

  screen_.EnterGraphics(false, "");
  // Still all black: the screen stays dark until the effect fades in.
  screen_.SetPalette(PicturePalette);
  PreparePicture();
  while (console.KeyPressed()) console.ReadKey();

  // The effect takes the DAC's colours at its entry as its fade-in target.
  do {
    screen_.SetPalette(PicturePalette);
    effect_.RunMagnifierEffect();
  } while (!console.KeyPressed());
  credits_.RunCredits();
}

}  // namespace intro
