#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/window/sdl_keyboard.h"

namespace hosts::sdl {
namespace {

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kCaps{.capsLock = true};
constexpr KeyModifiers kCapsShift{.shift = true, .capsLock = true};
constexpr KeyModifiers kNum{.numLock = true};
constexpr KeyModifiers kNumShift{.shift = true, .numLock = true};
constexpr KeyModifiers kCtrlAlt{.ctrl = true, .alt = true};

std::string Describe(std::optional<platform::Keystroke> key) {
  if (!key) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X", key->scanCode, key->character);
  return text;
}

struct Case {
  SDL_Scancode scancode;
  KeyModifiers modifiers;
  const char* expected;  // scan code and character in hex, or "none"
  const char* what;
};

TEST(TranslateKey, MakesTheBiosScanAndCharacterCodes) {
  const std::vector<Case> cases = {
      {SDL_SCANCODE_A, kNone, "1E61", "a"},
      {SDL_SCANCODE_A, kShift, "1E41", "A"},
      {SDL_SCANCODE_A, kCaps, "1E41", "Caps Lock A"},
      {SDL_SCANCODE_A, kCapsShift, "1E61", "Caps Lock and Shift: a"},
      {SDL_SCANCODE_A, kCtrl, "1E01", "Ctrl+A"},
      {SDL_SCANCODE_A, kAlt, "1E00", "Alt+A"},
      {SDL_SCANCODE_Z, kNone, "2C7A", "z"},
      {SDL_SCANCODE_Q, kNone, "1071", "q"},
      {SDL_SCANCODE_M, kCtrl, "320D", "Ctrl+M"},
      {SDL_SCANCODE_1, kNone, "0231", "1"},
      {SDL_SCANCODE_1, kShift, "0221", "!"},
      {SDL_SCANCODE_1, kCaps, "0231", "Caps Lock leaves digits alone"},
      {SDL_SCANCODE_2, kCtrl, "0300", "Ctrl+2 is NUL"},
      {SDL_SCANCODE_6, kCtrl, "071E", "Ctrl+6"},
      {SDL_SCANCODE_0, kAlt, "8100", "Alt+0"},
      {SDL_SCANCODE_EQUALS, kAlt, "8300", "Alt+="},
      {SDL_SCANCODE_MINUS, kShift, "0C5F", "_"},
      {SDL_SCANCODE_SEMICOLON, kShift, "273A", ":"},
      {SDL_SCANCODE_APOSTROPHE, kShift, "2822", "\""},
      {SDL_SCANCODE_GRAVE, kNone, "2960", "`"},
      {SDL_SCANCODE_BACKSLASH, kCtrl, "2B1C", "Ctrl+\\"},
      {SDL_SCANCODE_SLASH, kShift, "353F", "?"},
      {SDL_SCANCODE_ESCAPE, kNone, "011B", "Esc"},
      {SDL_SCANCODE_BACKSPACE, kNone, "0E08", "Backspace"},
      {SDL_SCANCODE_BACKSPACE, kCtrl, "0E7F", "Ctrl+Backspace"},
      {SDL_SCANCODE_TAB, kShift, "0F00", "Shift+Tab"},
      {SDL_SCANCODE_RETURN, kNone, "1C0D", "Enter"},
      {SDL_SCANCODE_RETURN, kCtrl, "1C0A", "Ctrl+Enter"},
      {SDL_SCANCODE_SPACE, kNone, "3920", "Space"},
      {SDL_SCANCODE_SPACE, kAlt, "3920", "Alt+Space"},
      {SDL_SCANCODE_F1, kNone, "3B00", "F1"},
      {SDL_SCANCODE_F10, kNone, "4400", "F10"},
      {SDL_SCANCODE_F1, kShift, "5400", "Shift+F1"},
      {SDL_SCANCODE_F10, kCtrl, "6700", "Ctrl+F10"},
      {SDL_SCANCODE_F2, kAlt, "6900", "Alt+F2"},
      {SDL_SCANCODE_F12, kNone, "none", "F12 exists only for the 101-key functions"},
      {SDL_SCANCODE_UP, kNone, "4800", "grey Up"},
      {SDL_SCANCODE_UP, kNum, "4800", "grey Up ignores Num Lock"},
      {SDL_SCANCODE_HOME, kCtrl, "7700", "Ctrl+Home"},
      {SDL_SCANCODE_PAGEUP, kCtrl, "8400", "Ctrl+PgUp"},
      {SDL_SCANCODE_RIGHT, kCtrl, "7400", "Ctrl+Right"},
      {SDL_SCANCODE_DELETE, kNone, "5300", "Delete"},
      {SDL_SCANCODE_UP, kAlt, "none", "Alt+Up is a 101-key code"},
      {SDL_SCANCODE_KP_8, kNone, "4800", "keypad 8 without Num Lock"},
      {SDL_SCANCODE_KP_8, kNum, "4838", "keypad 8 with Num Lock"},
      {SDL_SCANCODE_KP_8, kNumShift, "4800", "Shift reverses Num Lock"},
      {SDL_SCANCODE_KP_8, kShift, "4838", "Shift alone gives the digit"},
      {SDL_SCANCODE_KP_5, kNone, "none", "keypad 5 has no cursor meaning"},
      {SDL_SCANCODE_KP_5, kNum, "4C35", "keypad 5 with Num Lock"},
      {SDL_SCANCODE_KP_7, kCtrl, "7700", "Ctrl+keypad Home"},
      {SDL_SCANCODE_KP_0, kNum, "5230", "keypad 0"},
      {SDL_SCANCODE_KP_PERIOD, kNone, "5300", "keypad Del"},
      {SDL_SCANCODE_KP_PERIOD, kNum, "532E", "keypad ."},
      {SDL_SCANCODE_KP_ENTER, kNone, "1C0D", "keypad Enter"},
      {SDL_SCANCODE_KP_DIVIDE, kNone, "352F", "keypad /"},
      {SDL_SCANCODE_KP_MULTIPLY, kNone, "372A", "keypad *"},
      {SDL_SCANCODE_KP_MINUS, kShift, "4A2D", "keypad -"},
      {SDL_SCANCODE_KP_PLUS, kNone, "4E2B", "keypad +"},
      {SDL_SCANCODE_C, kCtrlAlt, "2E00", "Alt wins over Ctrl"},
      {SDL_SCANCODE_LSHIFT, kShift, "none", "Shift alone"},
      {SDL_SCANCODE_LALT, kAlt, "none", "Alt alone"},
      {SDL_SCANCODE_CAPSLOCK, kNone, "none", "Caps Lock"},
      {SDL_SCANCODE_LGUI, kNone, "none", "a Windows key"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Describe(TranslateKey(c.scancode, c.modifiers)), c.expected) << c.what;
  }
}

TEST(HostKeyFor, KeepsTheHostsKeysAndOnlyThose) {
  struct HostCase {
    SDL_Scancode scancode;
    KeyModifiers modifiers;
    HostKey expected;
  };
  const std::vector<HostCase> cases = {
      {SDL_SCANCODE_F11, kNone, HostKey::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, kAlt, HostKey::kToggleFullscreen},
      {SDL_SCANCODE_KP_ENTER, kAlt, HostKey::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, kNone, HostKey::kNone},
      {SDL_SCANCODE_F5, kCtrl, HostKey::kScreenshot},
      {SDL_SCANCODE_F5, kNone, HostKey::kNone},
      // Ctrl+Alt+F-keys switch Linux consoles: never taken.
      {SDL_SCANCODE_F5, kCtrlAlt, HostKey::kNone},
      {SDL_SCANCODE_PAUSE, kCtrl, HostKey::kCtrlBreak},
      {SDL_SCANCODE_SCROLLLOCK, kCtrl, HostKey::kCtrlBreak},
      {SDL_SCANCODE_PAUSE, kNone, HostKey::kNone},
      {SDL_SCANCODE_ESCAPE, kNone, HostKey::kNone},
      {SDL_SCANCODE_C, kCtrl, HostKey::kNone},
  };
  for (const HostCase& c : cases) {
    EXPECT_EQ(HostKeyFor(c.scancode, c.modifiers), c.expected)
        << SDL_GetScancodeName(c.scancode) << " ctrl " << c.modifiers.ctrl << " alt "
        << c.modifiers.alt;
  }
}

TEST(ModifiersFrom, ReadsEitherSideOfEachModifierAndTheLocks) {
  const KeyModifiers right = ModifiersFrom(KMOD_RSHIFT | KMOD_RCTRL | KMOD_RALT);
  EXPECT_TRUE(right.shift && right.ctrl && right.alt);
  EXPECT_FALSE(right.capsLock || right.numLock);
  const KeyModifiers locks = ModifiersFrom(KMOD_CAPS | KMOD_NUM);
  EXPECT_TRUE(locks.capsLock && locks.numLock);
  EXPECT_FALSE(locks.shift || locks.ctrl || locks.alt);
}

TEST(BiosKeyboard, AltAndKeypadDigitsTypeACharacterCode) {
  BiosKeyboard keyboard;
  EXPECT_EQ(Describe(keyboard.KeyDown(SDL_SCANCODE_LALT, kAlt)), "none");
  EXPECT_EQ(Describe(keyboard.KeyDown(SDL_SCANCODE_KP_1, kAlt)), "none");
  EXPECT_EQ(Describe(keyboard.KeyDown(SDL_SCANCODE_KP_3, kAlt)), "none");
  EXPECT_EQ(Describe(keyboard.KeyDown(SDL_SCANCODE_KP_0, kAlt)), "none");
  EXPECT_EQ(Describe(keyboard.KeyUp(SDL_SCANCODE_KP_0)), "none");
  EXPECT_EQ(Describe(keyboard.KeyUp(SDL_SCANCODE_LALT)), "0082");  // 130
  // Only once.
  EXPECT_EQ(Describe(keyboard.KeyUp(SDL_SCANCODE_LALT)), "none");
}

TEST(BiosKeyboard, AltCodesWrapAt256AndZeroTypesNothing) {
  BiosKeyboard keyboard;
  for (SDL_Scancode digit : {SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_0})
    keyboard.KeyDown(digit, kAlt);
  EXPECT_EQ(Describe(keyboard.KeyUp(SDL_SCANCODE_RALT)), "002C");  // 300 - 256 = 44
  keyboard.KeyDown(SDL_SCANCODE_KP_0, kAlt);
  EXPECT_EQ(Describe(keyboard.KeyUp(SDL_SCANCODE_LALT)), "none");
}

TEST(BiosKeyboard, AnotherKeyDuringAltDigitsStartsAgain) {
  BiosKeyboard keyboard;
  keyboard.KeyDown(SDL_SCANCODE_KP_6, kAlt);
  EXPECT_EQ(Describe(keyboard.KeyDown(SDL_SCANCODE_X, kAlt)), "2D00");
  EXPECT_EQ(Describe(keyboard.KeyUp(SDL_SCANCODE_LALT)), "none");
  // Without Alt the keypad is the keypad.
  EXPECT_EQ(Describe(keyboard.KeyDown(SDL_SCANCODE_KP_6, kNum)), "4D36");
  EXPECT_EQ(Describe(keyboard.KeyUp(SDL_SCANCODE_LALT)), "none");
}

}  // namespace
}  // namespace hosts::sdl
