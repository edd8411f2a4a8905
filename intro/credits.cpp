// SPDX-License-Identifier: GPL-2.0-or-later
#include "intro/credits.h"

#include "intro/effect_geometry.h"
#include "platform/devices/ports.h"

namespace intro {
namespace {

constexpr int kWhite = 15;
constexpr int kLightGrey = 7;
constexpr std::uint16_t kScrollFirst = 9;
constexpr std::uint16_t kScrollLast = 67;

}  // namespace

Credits::Credits(platform::Pc& pc, screen::ScreenUtilities& screen, music::MusicCalls& music,
                 music::MusicModule& module)
    : pc_(pc), screen_(screen), music_(music), module_(module) {}

void Credits::TypeLetter(char letter) {
  pc_.console().Write(letter);
  screen_.WaitMs(300);
}

void Credits::SetPresetRowScan(std::uint8_t value) {
  // Written at once, without waiting for a retrace: the display takes it up
  // with the next frame.
  pc_.Out(platform::ports::kCrtcIndex, platform::ports::kCrtcPresetRowScan);
  pc_.Out(platform::ports::kCrtcData, value);
}

void Credits::ScrollStep(std::uint16_t k) {
  platform::Console& console = pc_.console();
  console.GotoXY(k, 2);
  // A blank on each side wipes the letter the step before left behind.
  console.TextColor(kWhite);
  console.Write(" ");
  console.Write(kHandle.substr(0, 4));
  console.TextColor(kLightGrey);
  console.Write(kHandle[4]);
  console.TextColor(kWhite);
  console.Write(kHandle.substr(5));
  console.Write(" ");
  screen_.WaitMs(8);
  SetPresetRowScan(PresetRowScanFor(k));
}

void Credits::RunCredits() {
  platform::Console& console = pc_.console();
  screen_.FadeOut(1);
  screen_.LeaveGraphics(false);
  screen_.ClearTextScreen();
  pc_.bios().SetCursorShape(0x20, 0x20);
  console.GotoXY(1, 2);
  screen_.TypeText("CoDeD BY ", 1, 2, true, false, true, kLightGrey, 20);

  console.TextColor(kWhite);
  TypeLetter(kHandle[0]);
  screen_.WaitMs(1);
  TypeLetter(kHandle[1]);
  TypeLetter(kHandle[2]);
  TypeLetter(kHandle[3]);
  console.TextColor(kLightGrey);
  TypeLetter(kHandle[4]);
  console.TextColor(kWhite);
  screen_.WaitMs(1);
  TypeLetter(kHandle[5]);
  TypeLetter(kHandle[6]);
  console.Write(kHandle[7]);
  console.WriteLine();
  screen_.WaitMs(500);

  // Forward and back: column 67 is drawn twice in a row.
  for (std::uint16_t k = kScrollFirst; k <= kScrollLast; ++k) ScrollStep(k);
  for (std::uint16_t k = kScrollLast; k >= kScrollFirst; --k) ScrollStep(k);

  music_.FadeMusic();
  SetPresetRowScan(0);
  console.GotoXY(1, 10);
  screen_.WaitMs(2990);
  pc_.bios().SetCursorShape(0x0C, 0x0D);
  // The fade is cut at about its 54th step; the block is given back only
  // after the player has let go of it.
  music_.StopMusic();
  music_.FreeMusicModule(module_);
  pc_.runtime().Halt(0);
}

}  // namespace intro
