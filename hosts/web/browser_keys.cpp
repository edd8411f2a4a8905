#include "hosts/web/browser_keys.h"

#include <array>
#include <cstdint>

#include "platform/devices/keyboard/key_codes.h"

namespace hosts::web {
namespace {

using platform::keys::FromWord;
using platform::keys::KeyWords;
using platform::keys::kLetterScans;
using platform::keys::Word;

struct NamedKey {
  std::string_view code;
  KeyWords words;
};

// Every key of the PC's keyboard but the letters and the keypad's digits,
// which follow rules of their own below.
constexpr std::array kKeys = {
    NamedKey{"Escape", {0x011B, 0x011B, 0x011B, 0}},
    NamedKey{"Digit1", {0x0231, 0x0221, 0, 0x7800}},
    NamedKey{"Digit2", {0x0332, 0x0340, 0x0300, 0x7900}},
    NamedKey{"Digit3", {0x0433, 0x0423, 0, 0x7A00}},
    NamedKey{"Digit4", {0x0534, 0x0524, 0, 0x7B00}},
    NamedKey{"Digit5", {0x0635, 0x0625, 0, 0x7C00}},
    NamedKey{"Digit6", {0x0736, 0x075E, 0x071E, 0x7D00}},
    NamedKey{"Digit7", {0x0837, 0x0826, 0, 0x7E00}},
    NamedKey{"Digit8", {0x0938, 0x092A, 0, 0x7F00}},
    NamedKey{"Digit9", {0x0A39, 0x0A28, 0, 0x8000}},
    NamedKey{"Digit0", {0x0B30, 0x0B29, 0, 0x8100}},
    NamedKey{"Minus", {0x0C2D, 0x0C5F, 0x0C1F, 0x8200}},
    NamedKey{"Equal", {0x0D3D, 0x0D2B, 0, 0x8300}},
    NamedKey{"Backspace", {0x0E08, 0x0E08, 0x0E7F, 0}},
    NamedKey{"Tab", {0x0F09, 0x0F00, 0, 0}},
    NamedKey{"BracketLeft", {0x1A5B, 0x1A7B, 0x1A1B, 0}},
    NamedKey{"BracketRight", {0x1B5D, 0x1B7D, 0x1B1D, 0}},
    // The keypad's Enter and / are extended keys that function 00h reports
    // as the main keyboard's.
    NamedKey{"Enter", {0x1C0D, 0x1C0D, 0x1C0A, 0}},
    NamedKey{"NumpadEnter", {0x1C0D, 0x1C0D, 0x1C0A, 0}},
    NamedKey{"Semicolon", {0x273B, 0x273A, 0, 0}},
    NamedKey{"Quote", {0x2827, 0x2822, 0, 0}},
    NamedKey{"Backquote", {0x2960, 0x297E, 0, 0}},
    NamedKey{"Backslash", {0x2B5C, 0x2B7C, 0x2B1C, 0}},
    NamedKey{"IntlBackslash", {0x565C, 0x567C, 0, 0}},
    NamedKey{"Comma", {0x332C, 0x333C, 0, 0}},
    NamedKey{"Period", {0x342E, 0x343E, 0, 0}},
    NamedKey{"Slash", {0x352F, 0x353F, 0, 0}},
    NamedKey{"NumpadDivide", {0x352F, 0x353F, 0, 0}},
    NamedKey{"NumpadMultiply", {0x372A, 0x372A, 0, 0}},
    NamedKey{"Space", {0x3920, 0x3920, 0x3920, 0x3920}},
    NamedKey{"NumpadSubtract", {0x4A2D, 0x4A2D, 0, 0}},
    NamedKey{"NumpadAdd", {0x4E2B, 0x4E2B, 0, 0}},
    // The grey cursor keys make the keypad's cursor codes whatever Num Lock
    // and Shift say.
    NamedKey{"Home", {0x4700, 0x4700, 0x7700, 0}},
    NamedKey{"ArrowUp", {0x4800, 0x4800, 0, 0}},
    NamedKey{"PageUp", {0x4900, 0x4900, 0x8400, 0}},
    NamedKey{"ArrowLeft", {0x4B00, 0x4B00, 0x7300, 0}},
    NamedKey{"ArrowRight", {0x4D00, 0x4D00, 0x7400, 0}},
    NamedKey{"End", {0x4F00, 0x4F00, 0x7500, 0}},
    NamedKey{"ArrowDown", {0x5000, 0x5000, 0, 0}},
    NamedKey{"PageDown", {0x5100, 0x5100, 0x7600, 0}},
    NamedKey{"Insert", {0x5200, 0x5200, 0, 0}},
    NamedKey{"Delete", {0x5300, 0x5300, 0, 0}},
    NamedKey{"F1", {0x3B00, 0x5400, 0x5E00, 0x6800}},
    NamedKey{"F2", {0x3C00, 0x5500, 0x5F00, 0x6900}},
    NamedKey{"F3", {0x3D00, 0x5600, 0x6000, 0x6A00}},
    NamedKey{"F4", {0x3E00, 0x5700, 0x6100, 0x6B00}},
    NamedKey{"F5", {0x3F00, 0x5800, 0x6200, 0x6C00}},
    NamedKey{"F6", {0x4000, 0x5900, 0x6300, 0x6D00}},
    NamedKey{"F7", {0x4100, 0x5A00, 0x6400, 0x6E00}},
    NamedKey{"F8", {0x4200, 0x5B00, 0x6500, 0x6F00}},
    NamedKey{"F9", {0x4300, 0x5C00, 0x6600, 0x7000}},
    NamedKey{"F10", {0x4400, 0x5D00, 0x6700, 0x7100}},
};

// The ten keypad keys that are digits with Num Lock and cursor keys without,
// by digit: scan code, and the Ctrl keystroke of the cursor meaning.
struct KeypadKey {
  std::uint8_t scan;
  std::uint16_t ctrl;
};
constexpr std::array<KeypadKey, 10> kKeypad = {{{0x52, 0},
                                                {0x4F, 0x7500},
                                                {0x50, 0},
                                                {0x51, 0x7600},
                                                {0x4B, 0x7300},
                                                {0x4C, 0},
                                                {0x4D, 0x7400},
                                                {0x47, 0x7700},
                                                {0x48, 0},
                                                {0x49, 0x8400}}};
constexpr int kKeypadFive = 5;  // no cursor meaning

// The digit or letter that ends `code` after `prefix`, when it is one character.
std::optional<char> Suffix(std::string_view code, std::string_view prefix, char first, char last) {
  if (code.size() != prefix.size() + 1 || code.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  const char c = code.back();
  if (c < first || c > last) return std::nullopt;
  return c;
}

bool IsAlt(std::string_view code) { return code == "AltLeft" || code == "AltRight"; }

}  // namespace

PageKey PageKeyFor(std::string_view code, KeyModifiers modifiers) {
  if (code == "F11") return PageKey::kToggleFullscreen;
  if ((code == "Enter" || code == "NumpadEnter") && modifiers.alt && !modifiers.ctrl) {
    return PageKey::kToggleFullscreen;
  }
  // Break shares the Pause key on the 101-key keyboard and Scroll Lock on the
  // older ones.
  if ((code == "Pause" || code == "ScrollLock") && modifiers.ctrl) return PageKey::kCtrlBreak;
  return PageKey::kNone;
}

std::optional<platform::Keystroke> TranslateKey(std::string_view code, KeyModifiers modifiers) {
  if (const auto letter = Suffix(code, "Key", 'A', 'Z')) {
    const int index = *letter - 'A';
    const std::uint8_t scan = kLetterScans[static_cast<std::size_t>(index)];
    if (modifiers.alt) return FromWord(Word(scan, 0));
    if (modifiers.ctrl) return FromWord(Word(scan, index + 1));
    // Caps Lock reverses Shift for letters only.
    const bool upper = modifiers.shift != modifiers.capsLock;
    return FromWord(Word(scan, (upper ? 'A' : 'a') + index));
  }
  if (const auto digit = Suffix(code, "Numpad", '0', '9')) {
    const int n = *digit - '0';
    const KeypadKey& key = kKeypad[static_cast<std::size_t>(n)];
    if (modifiers.alt) return std::nullopt;
    if (modifiers.ctrl) return FromWord(key.ctrl);
    // Shift reverses Num Lock on the keypad.
    if (modifiers.numLock != modifiers.shift) return FromWord(Word(key.scan, '0' + n));
    return n == kKeypadFive ? std::nullopt : FromWord(Word(key.scan, 0));
  }
  if (code == "NumpadDecimal") {
    if (modifiers.alt || modifiers.ctrl) return std::nullopt;
    return FromWord(modifiers.numLock != modifiers.shift ? 0x532E : 0x5300);
  }
  for (const NamedKey& key : kKeys) {
    if (key.code != code) continue;
    // The handler looks at Alt first, then Ctrl, then Shift.
    if (modifiers.alt) return FromWord(key.words.alt);
    if (modifiers.ctrl) return FromWord(key.words.ctrl);
    if (modifiers.shift) return FromWord(key.words.shift);
    return FromWord(key.words.normal);
  }
  return std::nullopt;
}

std::optional<platform::Keystroke> BiosKeyboard::KeyDown(std::string_view code,
                                                         KeyModifiers modifiers) {
  if (const auto digit = Suffix(code, "Numpad", '0', '9'); digit && modifiers.alt) {
    composing_ = true;
    code_ = static_cast<std::uint8_t>(code_ * 10 + (*digit - '0'));
    return std::nullopt;
  }
  if (!IsAlt(code)) {
    composing_ = false;
    code_ = 0;
  }
  return TranslateKey(code, modifiers);
}

std::optional<platform::Keystroke> BiosKeyboard::KeyUp(std::string_view code) {
  if (!IsAlt(code)) return std::nullopt;
  const bool composed = composing_ && code_ != 0;
  const std::uint8_t character = code_;
  composing_ = false;
  code_ = 0;
  // A code of 0 makes no keystroke: the handler takes 0 as "nothing typed".
  if (!composed) return std::nullopt;
  return platform::Keystroke{0, character};
}

}  // namespace hosts::web
