// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/bios/bios.h"
#include "platform/libraries/runtime/runtime.h"

namespace platform {

// The console text output service: a window on the text screen with a cursor
// in 1-based positions, a current attribute, and writes that wrap, scroll and
// obey the control codes. Every text of the program goes through it.
class Console {
 public:
  // Takes the BIOS's Ctrl-Break hook.
  Console(Bios& bios, Bus& bus, Runtime& runtime);

  // The service's own start-up: text mode if the display is in another mode,
  // and the attribute under the cursor (without blink) as the normal one.
  void Startup();

  void GotoXY(int column, int row);  // ignored outside the window
  int WhereX();
  int WhereY();
  // Foreground c for 0..15; above 15, foreground c mod 16 with the blink bit.
  void TextColor(int colour);
  std::uint8_t TextAttr() const { return textAttr_; }
  std::uint8_t NormAttr() const { return normAttr_; }

  void Write(char character);
  void Write(std::string_view text);
  void WriteLine();  // carriage return and line feed

  bool KeyPressed();
  char ReadKey();

  // Sets text mode 3 and returns the service to its defaults.
  void TextMode();

  void SetDirectVideo(bool direct) { directVideo_ = direct; }
  bool DirectVideo() const { return directVideo_; }
  void SetCheckBreak(bool check) { checkBreak_ = check; }
  bool CheckBreak() const { return checkBreak_; }

 private:
  void CheckForBreak();
  void PutCharacter(std::uint8_t character);
  void LineFeed(int& row);
  void ResetWindow();

  Bios& bios_;
  Bus& bus_;
  Runtime& runtime_;
  int windowLeft_ = 0;  // 0-based, inclusive
  int windowTop_ = 0;
  int windowRight_ = 79;
  int windowBottom_ = 24;
  std::uint8_t textAttr_ = 0x07;
  std::uint8_t normAttr_ = 0x07;
  bool directVideo_ = true;
  bool checkBreak_ = true;
  bool breakPending_ = false;
  bool pendingScanCode_ = false;
  std::uint8_t scanCode_ = 0;
};

}  // namespace platform
