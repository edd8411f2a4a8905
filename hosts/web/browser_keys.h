#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/devices/keyboard/keyboard.h"

namespace hosts::web {

// The state of the modifier keys, as KeyboardEvent.getModifierState() reports it.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;  // AltGr counts as Alt, as on a PC
  bool capsLock = false;
  bool numLock = false;
};

// Keys the page keeps for itself, and Ctrl+Break, which the keyboard handler
// treats apart from every other key.
enum class PageKey { kNone, kToggleFullscreen, kCtrlBreak };
PageKey PageKeyFor(std::string_view code, KeyModifiers modifiers);

// The scan and character code the BIOS keyboard handler enters for a key,
// named by its KeyboardEvent.code (the key's place on a US keyboard, whatever
// layout the user has): character 0 for extended keys, the keypad by Num Lock
// and Shift. Nothing for keys that make no keystroke there (the modifiers and
// locks, F11, F12, the keys a PC keyboard does not have).
std::optional<platform::Keystroke> TranslateKey(std::string_view code, KeyModifiers modifiers);

// The keyboard handler's state across keys: Alt held while digits are typed
// on the keypad enters the character with that decimal code when Alt is let go.
class BiosKeyboard {
 public:
  std::optional<platform::Keystroke> KeyDown(std::string_view code, KeyModifiers modifiers);
  std::optional<platform::Keystroke> KeyUp(std::string_view code);

 private:
  bool composing_ = false;
  std::uint8_t code_ = 0;
};

}  // namespace hosts::web
