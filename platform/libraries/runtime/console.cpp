#include "platform/libraries/runtime/console.h"

#include "platform/machine/machine.h"

namespace platform {

void Console::Startup() {
  const std::uint8_t mode = machine_.bios().GetVideoMode();
  if (mode > 3 && mode != 7) machine_.bios().SetVideoMode(0x03);
  ResetWindow();
  const std::uint16_t cell = machine_.bios().ReadCharacterAndAttribute();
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
  machine_.bios().SetVideoMode(0x03);
  ResetWindow();
  textAttr_ = normAttr_;
  directVideo_ = true;
}

void Console::GotoXY(int column, int row) {
  const int x = column - 1 + windowLeft_;
  const int y = row - 1 + windowTop_;
  if (column < 1 || row < 1 || x > windowRight_ || y > windowBottom_) return;
  machine_.bios().SetCursorPosition(
      CursorPosition{static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x)});
}

int Console::WhereX() { return machine_.bios().GetCursorPosition().column - windowLeft_ + 1; }

int Console::WhereY() { return machine_.bios().GetCursorPosition().row - windowTop_ + 1; }

void Console::TextColor(int colour) {
  const auto c = static_cast<std::uint8_t>(colour);
  textAttr_ = static_cast<std::uint8_t>((textAttr_ & 0x70) | (c & 0x8F));
  if (c > 0x0F) textAttr_ |= 0x80;
}

void Console::CheckForBreak() {
  if (!breakPending_) return;
  breakPending_ = false;
  if (checkBreak_) machine_.runtime().Halt(error::kBreak);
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
    machine_.bios().ScrollUp(1, textAttr_, static_cast<std::uint8_t>(windowTop_),
                             static_cast<std::uint8_t>(windowLeft_),
                             static_cast<std::uint8_t>(windowBottom_),
                             static_cast<std::uint8_t>(windowRight_));
    row = windowBottom_;
  }
}

void Console::Write(char character) {
  CheckForBreak();
  PutCharacter(static_cast<std::uint8_t>(character));
}

void Console::PutCharacter(std::uint8_t character) {
  Bios& bios = machine_.bios();
  const CursorPosition at = bios.GetCursorPosition();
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
        if (machine_.Mode() == VideoMode::kText80x25) {
          auto text = machine_.TextMemory();
          const auto cell = static_cast<std::size_t>((row * kTextColumns + column) * 2);
          text[cell] = character;
          text[cell + 1] = textAttr_;
        }
      } else {
        bios.WriteCharacterAndAttribute(character, textAttr_, 1);
      }
      if (++column > windowRight_) {
        column = windowLeft_;
        LineFeed(row);
      }
      break;
  }
  bios.SetCursorPosition(
      CursorPosition{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)});
}

bool Console::KeyPressed() {
  return pendingScanCode_ || machine_.bios().PeekKeystroke().has_value();
}

char Console::ReadKey() {
  CheckForBreak();
  if (pendingScanCode_) {
    pendingScanCode_ = false;
    return static_cast<char>(scanCode_);
  }
  const Keystroke key = machine_.bios().ReadKeystroke();
  CheckForBreak();
  if (key.character == 0) {
    pendingScanCode_ = true;
    scanCode_ = key.scanCode;
  }
  return static_cast<char>(key.character);
}

}  // namespace platform
