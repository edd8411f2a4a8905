#pragma once

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "platform/bios/bios.h"

namespace hosts::sdl {

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;  // either Alt key; AltGr counts as Alt, as on a PC
  bool capsLock = false;
  bool numLock = false;
};

KeyModifiers ModifiersFrom(std::uint16_t sdlModifiers);

// Keys the host keeps for itself, and Ctrl+Break, which the keyboard handler
// treats apart from every other key.
enum class HostKey { kNone, kToggleFullscreen, kScreenshot, kCtrlBreak };
HostKey HostKeyFor(SDL_Scancode scancode, KeyModifiers modifiers);

// The scan and character code of a key pressed with these modifiers, as the
// BIOS keyboard handler enters it and as keyboard function 00h hands it out:
// the US layout by key position, character 0 for extended keys, the keypad by
// Num Lock and Shift. Nothing for keys that make no keystroke there (the
// modifiers and locks, F11, F12, and combinations only the 101-key keyboard's
// own functions report).
std::optional<platform::Keystroke> TranslateKey(SDL_Scancode scancode, KeyModifiers modifiers);

// The keyboard handler's state across keys: Alt held while digits are typed
// on the keypad enters the character with that decimal code when Alt is let go.
class BiosKeyboard {
 public:
  std::optional<platform::Keystroke> KeyDown(SDL_Scancode scancode, KeyModifiers modifiers);
  std::optional<platform::Keystroke> KeyUp(SDL_Scancode scancode);

 private:
  bool composing_ = false;
  std::uint8_t code_ = 0;
};

}  // namespace hosts::sdl
