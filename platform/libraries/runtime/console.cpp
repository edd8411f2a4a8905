// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libraries/runtime/console.h"

#include "platform/devices/memory_map.h"
#include "platform/devices/vga/frame.h"

namespace platform {

// Puts characters on the text screen and reads keys, with the BIOS cursor as the only record of
// the write position. Both Write overloads end in PutCharacter, which fetches the cursor, draws or
// obeys a control code, and stores the cursor again. The Ctrl-Break hook set here only raises a
// flag; Write and ReadKey act on it through CheckForBreak. The hook holds this object's address,
// so the object must not move or go away while the BIOS can still call it.
Console::Console(Bios& bios, Bus& bus, Runtime& runtime)
    : bios_(bios), bus_(bus), runtime_(runtime) {
  bios_.SetBreakHook([this] { breakPending_ = true; });
}

void Console::Startup() {
  const std::uint8_t mode = bios_.GetVideoMode();
  if (mode > 3 && mode != 7) bios_.SetVideoMode(0x03);
  ResetWindow();
  // Read after any mode switch, so that the cell belongs to the text screen. The attribute is the
  // high byte: 0x8720 gives 0x07.
  const std::uint16_t cell = bios_.ReadCharacterAndAttribute();
  normAttr_ = static_cast<std::uint8_t>((cell >> 8) & 0x7F);
  textAttr_ = normAttr_;
  directVideo_ = true;
  checkBreak_ = true;
}

void Console::ResetWindow() {
  windowLeft_ = 0;
  windowTop_ = 0;
  windowRight_ = kTextColumns - 1;
  windowBottom_ = kTextRows - 1;
}

void Console::TextMode() {
  bios_.SetVideoMode(0x03);
  ResetWindow();
  textAttr_ = normAttr_;
  directVideo_ = true;
}

void Console::GotoXY(int column, int row) {
  const int x = column - 1 + windowLeft_;
  const int y = row - 1 + windowTop_;
  if (column < 1 || row < 1 || x > windowRight_ || y > windowBottom_) return;
  bios_.SetCursorPosition(
      CursorPosition{static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x)});
}

int Console::WhereX() { return bios_.GetCursorPosition().column - windowLeft_ + 1; }

int Console::WhereY() { return bios_.GetCursorPosition().row - windowTop_ + 1; }

void Console::TextColor(int colour) {
  const auto c = static_cast<std::uint8_t>(colour);
  // Keeps the background and drops an old blink bit: colour 20 (0x14) on attribute 0x17 gives 0x14
  // here, then 0x94 with blink.
  textAttr_ = static_cast<std::uint8_t>((textAttr_ & 0x70) | (c & 0x8F));
  if (c > 0x0F) textAttr_ |= 0x80;
}

void Console::CheckForBreak() {
  if (!breakPending_) return;
  // Cleared even with checking off, so such a break is dropped and not kept for later.
  breakPending_ = false;
  if (checkBreak_) runtime_.Halt(error::kBreak);
}

void Console::Write(std::string_view text) {
  for (char c : text) Write(c);
}

void Console::WriteLine() {
  Write('\r');
  Write('\n');
}

void Console::LineFeed(int& row) {
  if (++row > windowBottom_) {
    bios_.ScrollUp(1, textAttr_, static_cast<std::uint8_t>(windowTop_),
                   static_cast<std::uint8_t>(windowLeft_), static_cast<std::uint8_t>(windowBottom_),
                   static_cast<std::uint8_t>(windowRight_));
    row = windowBottom_;
  }
}

void Console::Write(char character) {
  CheckForBreak();
  PutCharacter(static_cast<std::uint8_t>(character));
}

void Console::PutCharacter(std::uint8_t character) {
  const CursorPosition at = bios_.GetCursorPosition();
  int column = at.column;
  int row = at.row;
  switch (character) {
    case 0x07:
      break;  // the bell: the speaker is not on this machine
    case 0x08:
      if (column > windowLeft_) --column;
      break;
    case 0x0D:
      column = windowLeft_;
      break;
    case 0x0A:
      LineFeed(row);
      break;
    default:
      if (directVideo_) {
        // In another mode nothing is drawn, yet the cursor still moves on.
        if (bios_.GetVideoMode() == 0x03) {
          bus_.WriteWord(memory::kTextSegment,
                         static_cast<std::uint16_t>((row * kTextColumns + column) * 2),
                         static_cast<std::uint16_t>(textAttr_ << 8 | character));
        }
      } else {
        bios_.WriteCharacterAndAttribute(character, textAttr_, 1);
      }
      // Wraps as soon as the last column is filled, so a character in the bottom right cell
      // scrolls the window at once.
      if (++column > windowRight_) {
        column = windowLeft_;
        LineFeed(row);
      }
      break;
  }
  bios_.SetCursorPosition(
      CursorPosition{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)});
}

bool Console::KeyPressed() { return pendingScanCode_ || bios_.PeekKeystroke().has_value(); }

char Console::ReadKey() {
  CheckForBreak();
  if (pendingScanCode_) {
    pendingScanCode_ = false;
    return static_cast<char>(scanCode_);
  }
  const Keystroke key = bios_.ReadKeystroke();
  // A break may have come in during the wait for the key.
  CheckForBreak();
  // A key without a character takes two calls: 0 now, its scan code on the next, with KeyPressed
  // true in between.
  if (key.character == 0) {
    pendingScanCode_ = true;
    scanCode_ = key.scanCode;
  }
  return static_cast<char>(key.character);
}

}  // namespace platform
