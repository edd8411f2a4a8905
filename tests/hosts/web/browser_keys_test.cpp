#include "hosts/web/browser_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace hosts::web {
namespace {

struct KeyCase {
  std::string_view code;
  KeyModifiers modifiers;
  std::uint16_t word;  // scan code high, character low; 0: no keystroke
};

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kCaps{.capsLock = true};
constexpr KeyModifiers kCapsShift{.shift = true, .capsLock = true};
constexpr KeyModifiers kNum{.numLock = true};
constexpr KeyModifiers kNumShift{.shift = true, .numLock = true};

class TranslateKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(TranslateKeyTest, MakesTheBiosKeystroke) {
  const KeyCase& c = GetParam();
  const auto key = TranslateKey(c.code, c.modifiers);
  if (c.word == 0) {
    EXPECT_FALSE(key.has_value()) << c.code << " makes 0x" << std::hex << key->Word();
  } else {
    ASSERT_TRUE(key.has_value()) << c.code;
    EXPECT_EQ(key->Word(), c.word) << c.code << std::hex << " gave 0x" << key->Word();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TranslateKeyTest,
    testing::Values(
        // Letters by their row on the keyboard, with Shift, Caps Lock, Ctrl, Alt.
        KeyCase{"KeyA", kNone, 0x1E61}, KeyCase{"KeyQ", kShift, 0x1051},
        KeyCase{"KeyZ", kCaps, 0x2C5A}, KeyCase{"KeyM", kCapsShift, 0x326D},
        KeyCase{"KeyC", kCtrl, 0x2E03}, KeyCase{"KeyX", kAlt, 0x2D00},
        // The space bar, which ends the effect, and Esc, which the machine gets too.
        KeyCase{"Space", kNone, 0x3920}, KeyCase{"Space", kAlt, 0x3920},
        KeyCase{"Escape", kNone, 0x011B},
        // Digits and punctuation of the US layout by key position.
        KeyCase{"Digit1", kNone, 0x0231}, KeyCase{"Digit2", kShift, 0x0340},
        KeyCase{"Digit6", kCtrl, 0x071E}, KeyCase{"Digit0", kAlt, 0x8100},
        KeyCase{"Quote", kShift, 0x2822}, KeyCase{"Backquote", kNone, 0x2960},
        KeyCase{"Enter", kCtrl, 0x1C0A}, KeyCase{"NumpadEnter", kNone, 0x1C0D},
        // Extended keys: character 0.
        KeyCase{"ArrowUp", kNone, 0x4800}, KeyCase{"Home", kCtrl, 0x7700},
        KeyCase{"F1", kNone, 0x3B00}, KeyCase{"F10", kAlt, 0x7100},
        // The keypad: Num Lock, reversed by Shift.
        KeyCase{"Numpad7", kNum, 0x4737}, KeyCase{"Numpad7", kNone, 0x4700},
        KeyCase{"Numpad7", kNumShift, 0x4700}, KeyCase{"Numpad5", kNone, 0},
        KeyCase{"Numpad4", kCtrl, 0x7300}, KeyCase{"NumpadDecimal", kNum, 0x532E},
        // No keystroke: modifiers, keys the PC has not, F11 and F12.
        KeyCase{"ShiftLeft", kNone, 0}, KeyCase{"MetaLeft", kNone, 0}, KeyCase{"F11", kNone, 0},
        KeyCase{"F12", kNone, 0}, KeyCase{"Key", kNone, 0}, KeyCase{"KeyAA", kNone, 0},
        KeyCase{"Numpad10", kNone, 0}, KeyCase{"", kNone, 0}));

struct PageKeyCase {
  std::string_view code;
  KeyModifiers modifiers;
  PageKey expected;
};

class PageKeyTest : public testing::TestWithParam<PageKeyCase> {};

TEST_P(PageKeyTest, TheHostKeepsItsOwnKeys) {
  EXPECT_EQ(PageKeyFor(GetParam().code, GetParam().modifiers), GetParam().expected)
      << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(Keys, PageKeyTest,
                         testing::Values(PageKeyCase{"F11", kNone, PageKey::kToggleFullscreen},
                                         PageKeyCase{"Enter", kAlt, PageKey::kToggleFullscreen},
                                         PageKeyCase{"Enter", kNone, PageKey::kNone},
                                         PageKeyCase{"Pause", kCtrl, PageKey::kCtrlBreak},
                                         PageKeyCase{"ScrollLock", kCtrl, PageKey::kCtrlBreak},
                                         PageKeyCase{"Pause", kNone, PageKey::kNone},
                                         PageKeyCase{"Escape", kNone, PageKey::kNone}));

// Alt held while digits are typed on the keypad: the character with that
// code when Alt is let go, as the BIOS handler makes it.
TEST(BiosKeyboard, AltAndKeypadDigitsTypeACharacterCode) {
  BiosKeyboard keyboard;
  EXPECT_FALSE(keyboard.KeyDown("AltLeft", kAlt).has_value());
  EXPECT_FALSE(keyboard.KeyDown("Numpad1", kAlt).has_value());
  EXPECT_FALSE(keyboard.KeyDown("Numpad3", kAlt).has_value());
  EXPECT_FALSE(keyboard.KeyDown("Numpad0", kAlt).has_value());
  EXPECT_FALSE(keyboard.KeyUp("Numpad0").has_value());
  const auto typed = keyboard.KeyUp("AltLeft");
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(typed->Word(), 0x0082);  // 130: scan code 0, the character alone
  // Alt alone, or a code broken off by another key, types nothing.
  EXPECT_FALSE(keyboard.KeyUp("AltLeft").has_value());
  keyboard.KeyDown("Numpad6", kAlt);
  EXPECT_EQ(keyboard.KeyDown("KeyX", kAlt)->Word(), 0x2D00);
  EXPECT_FALSE(keyboard.KeyUp("AltRight").has_value());
}

}  // namespace
}  // namespace hosts::web
