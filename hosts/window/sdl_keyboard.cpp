/*
 * Turns SDL key presses, taken by position, into the keystrokes a PC BIOS hands to a program: scan
 * code in the high byte, character in the low one. BiosKeyboard comes first: it collects the
 * keypad digits typed with Alt held and passes other presses to TranslateKey, which keeps no state
 * and tries the letters, the keypad and then the table. As the Alt code lives on between calls,
 * presses and releases must arrive in the order they happened. HostKeyFor names the combinations
 * the host acts on; TranslateKey does not ask it, so Ctrl+F5 still gets a keystroke there.
 */
#include "hosts/window/sdl_keyboard.h"

#include "platform/devices/keyboard/key_codes.h"

namespace hosts::sdl {
namespace {

using platform::keys::FromWord;
using platform::keys::KeyWords;
using platform::keys::kLetterScans;
using platform::keys::Word;

struct Letter {
  int scan;
  char lower;
};

std::optional<Letter> LetterFor(SDL_Scancode scancode) {
  // SDL numbers the letters A to Z in order; the PC numbers them by rows.
  if (scancode < SDL_SCANCODE_A || scancode > SDL_SCANCODE_Z) return std::nullopt;
  const int index = scancode - SDL_SCANCODE_A;
  // SDL_SCANCODE_C gives index 2, so the letter is 'c' and its scan code the third in
  // kLetterScans, which has to be in alphabetical order.
  return Letter{kLetterScans[index], static_cast<char>('a' + index)};
}

// The ten keypad keys that are digits with Num Lock and cursor keys without.
struct KeypadKey {
  int scan;
  int digit;           // the character with Num Lock, and the Alt code digit
  std::uint16_t ctrl;  // Ctrl with the cursor meaning
  bool cursorKey;      // 5 has no cursor meaning
};

// The keypad's period is left out, as it has no digit to add to an Alt code; TranslateKey handles
// it separately.
std::optional<KeypadKey> KeypadFor(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_7:
      return KeypadKey{0x47, 7, 0x7700, true};
    case SDL_SCANCODE_KP_8:
      return KeypadKey{0x48, 8, 0, true};
    case SDL_SCANCODE_KP_9:
      return KeypadKey{0x49, 9, 0x8400, true};
    case SDL_SCANCODE_KP_4:
      return KeypadKey{0x4B, 4, 0x7300, true};
    case SDL_SCANCODE_KP_5:
      return KeypadKey{0x4C, 5, 0, false};
    case SDL_SCANCODE_KP_6:
      return KeypadKey{0x4D, 6, 0x7400, true};
    case SDL_SCANCODE_KP_1:
      return KeypadKey{0x4F, 1, 0x7500, true};
    case SDL_SCANCODE_KP_2:
      return KeypadKey{0x50, 2, 0, true};
    case SDL_SCANCODE_KP_3:
      return KeypadKey{0x51, 3, 0x7600, true};
    case SDL_SCANCODE_KP_0:
      return KeypadKey{0x52, 0, 0, true};
    default:
      return std::nullopt;
  }
}

// Each entry holds the words for the key plain, with Shift, with Ctrl and with Alt, in that order;
// 0 stands where a combination has no code. The 2 key gives 0x0332 for '2', 0x0340 for '@', then
// 0x0300 and 0x7900, whose character is 0.
std::optional<KeyWords> WordsFor(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      return KeyWords{0x011B, 0x011B, 0x011B, 0};
    case SDL_SCANCODE_1:
      return KeyWords{0x0231, 0x0221, 0, 0x7800};
    case SDL_SCANCODE_2:
      return KeyWords{0x0332, 0x0340, 0x0300, 0x7900};
    case SDL_SCANCODE_3:
      return KeyWords{0x0433, 0x0423, 0, 0x7A00};
    case SDL_SCANCODE_4:
      return KeyWords{0x0534, 0x0524, 0, 0x7B00};
    case SDL_SCANCODE_5:
      return KeyWords{0x0635, 0x0625, 0, 0x7C00};
    case SDL_SCANCODE_6:
      return KeyWords{0x0736, 0x075E, 0x071E, 0x7D00};
    case SDL_SCANCODE_7:
      return KeyWords{0x0837, 0x0826, 0, 0x7E00};
    case SDL_SCANCODE_8:
      return KeyWords{0x0938, 0x092A, 0, 0x7F00};
    case SDL_SCANCODE_9:
      return KeyWords{0x0A39, 0x0A28, 0, 0x8000};
    case SDL_SCANCODE_0:
      return KeyWords{0x0B30, 0x0B29, 0, 0x8100};
    case SDL_SCANCODE_MINUS:
      return KeyWords{0x0C2D, 0x0C5F, 0x0C1F, 0x8200};
    case SDL_SCANCODE_EQUALS:
      return KeyWords{0x0D3D, 0x0D2B, 0, 0x8300};
    case SDL_SCANCODE_BACKSPACE:
      return KeyWords{0x0E08, 0x0E08, 0x0E7F, 0};
    case SDL_SCANCODE_TAB:
      // Shift+Tab keeps the scan code but has character 0, which is how a program tells it from
      // Tab.
      return KeyWords{0x0F09, 0x0F00, 0, 0};
    case SDL_SCANCODE_LEFTBRACKET:
      return KeyWords{0x1A5B, 0x1A7B, 0x1A1B, 0};
    case SDL_SCANCODE_RIGHTBRACKET:
      return KeyWords{0x1B5D, 0x1B7D, 0x1B1D, 0};
    // The keypad's Enter and / are extended keys that function 00h reports
    // as the main keyboard's.
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return KeyWords{0x1C0D, 0x1C0D, 0x1C0A, 0};
    case SDL_SCANCODE_SEMICOLON:
      return KeyWords{0x273B, 0x273A, 0, 0};
    case SDL_SCANCODE_APOSTROPHE:
      return KeyWords{0x2827, 0x2822, 0, 0};
    case SDL_SCANCODE_GRAVE:
      return KeyWords{0x2960, 0x297E, 0, 0};
    case SDL_SCANCODE_BACKSLASH:
      return KeyWords{0x2B5C, 0x2B7C, 0x2B1C, 0};
    case SDL_SCANCODE_NONUSBACKSLASH:
      return KeyWords{0x565C, 0x567C, 0, 0};
    case SDL_SCANCODE_COMMA:
      return KeyWords{0x332C, 0x333C, 0, 0};
    case SDL_SCANCODE_PERIOD:
      return KeyWords{0x342E, 0x343E, 0, 0};
    case SDL_SCANCODE_SLASH:
    case SDL_SCANCODE_KP_DIVIDE:
      return KeyWords{0x352F, 0x353F, 0, 0};
    case SDL_SCANCODE_KP_MULTIPLY:
      return KeyWords{0x372A, 0x372A, 0, 0};
    case SDL_SCANCODE_SPACE:
      return KeyWords{0x3920, 0x3920, 0x3920, 0x3920};
    case SDL_SCANCODE_KP_MINUS:
      return KeyWords{0x4A2D, 0x4A2D, 0, 0};
    case SDL_SCANCODE_KP_PLUS:
      return KeyWords{0x4E2B, 0x4E2B, 0, 0};
    // The grey cursor keys make the keypad's cursor codes whatever Num Lock
    // and Shift say.
    case SDL_SCANCODE_HOME:
      return KeyWords{0x4700, 0x4700, 0x7700, 0};
    case SDL_SCANCODE_UP:
      return KeyWords{0x4800, 0x4800, 0, 0};
    case SDL_SCANCODE_PAGEUP:
      return KeyWords{0x4900, 0x4900, 0x8400, 0};
    case SDL_SCANCODE_LEFT:
      return KeyWords{0x4B00, 0x4B00, 0x7300, 0};
    case SDL_SCANCODE_RIGHT:
      return KeyWords{0x4D00, 0x4D00, 0x7400, 0};
    case SDL_SCANCODE_END:
      return KeyWords{0x4F00, 0x4F00, 0x7500, 0};
    case SDL_SCANCODE_DOWN:
      return KeyWords{0x5000, 0x5000, 0, 0};
    case SDL_SCANCODE_PAGEDOWN:
      return KeyWords{0x5100, 0x5100, 0x7600, 0};
    case SDL_SCANCODE_INSERT:
      return KeyWords{0x5200, 0x5200, 0, 0};
    case SDL_SCANCODE_DELETE:
      return KeyWords{0x5300, 0x5300, 0, 0};
    default:
      break;
  }
  // Each modifier has its own run of ten consecutive codes, so the key's offset serves all four.
  // F3 has n = 2 and gives 0x3D00, 0x5600, 0x6000 and 0x6A00. F11 and F12 fall outside and make no
  // keystroke.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    const int n = scancode - SDL_SCANCODE_F1;
    return KeyWords{Word(0x3B + n, 0), Word(0x54 + n, 0), Word(0x5E + n, 0), Word(0x68 + n, 0)};
  }
  return std::nullopt;
}

// The first modifier held decides alone, even if its word is 0: Ctrl+Shift+1 gives the Ctrl word 0
// and does not fall back on the '!' of Shift.
std::uint16_t Choose(const KeyWords& words, KeyModifiers modifiers) {
  // The handler looks at Alt first, then Ctrl, then Shift.
  if (modifiers.alt) return words.alt;
  if (modifiers.ctrl) return words.ctrl;
  if (modifiers.shift) return words.shift;
  return words.normal;
}

}  // namespace

// The masks cover the left and right keys together, so either one counts.
KeyModifiers ModifiersFrom(std::uint16_t sdlModifiers) {
  return KeyModifiers{(sdlModifiers & KMOD_SHIFT) != 0, (sdlModifiers & KMOD_CTRL) != 0,
                      (sdlModifiers & KMOD_ALT) != 0, (sdlModifiers & KMOD_CAPS) != 0,
                      (sdlModifiers & KMOD_NUM) != 0};
}

HostKey HostKeyFor(SDL_Scancode scancode, KeyModifiers modifiers) {
  switch (scancode) {
    case SDL_SCANCODE_F11:
      return HostKey::kToggleFullscreen;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return modifiers.alt && !modifiers.ctrl ? HostKey::kToggleFullscreen : HostKey::kNone;
    case SDL_SCANCODE_F5:
      return modifiers.ctrl && !modifiers.alt ? HostKey::kScreenshot : HostKey::kNone;
    // Break shares the Pause key on the 101-key keyboard and Scroll Lock on the
    // older ones.
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_SCROLLLOCK:
      return modifiers.ctrl ? HostKey::kCtrlBreak : HostKey::kNone;
    default:
      return HostKey::kNone;
  }
}

std::optional<platform::Keystroke> TranslateKey(SDL_Scancode scancode, KeyModifiers modifiers) {
  if (const auto letter = LetterFor(scancode)) {
    // Alt leaves only the scan code, with character 0, and wins over Ctrl when both are held.
    if (modifiers.alt) return FromWord(Word(letter->scan, 0));
    // Ctrl makes the control characters 1 to 26: for C, 'c' - 'a' + 1 = 3. Shift and Caps Lock
    // play no part.
    if (modifiers.ctrl) return FromWord(Word(letter->scan, letter->lower - 'a' + 1));
    // Caps Lock reverses Shift for letters only.
    const bool upper = modifiers.shift != modifiers.capsLock;
    return FromWord(Word(letter->scan, upper ? letter->lower - 'a' + 'A' : letter->lower));
  }
  if (const auto keypad = KeypadFor(scancode)) {
    // With Alt the digits make up a character code instead (BiosKeyboard).
    if (modifiers.alt) return std::nullopt;
    // Ctrl ignores Num Lock: keypad 7 gives 0x7700, the same word as Ctrl with the grey Home key.
    if (modifiers.ctrl) return FromWord(keypad->ctrl);
    // Shift reverses Num Lock on the keypad.
    if (modifiers.numLock != modifiers.shift)
      return FromWord(Word(keypad->scan, '0' + keypad->digit));
    return keypad->cursorKey ? FromWord(Word(keypad->scan, 0)) : std::nullopt;
  }
  if (scancode == SDL_SCANCODE_KP_PERIOD) {
    if (modifiers.alt || modifiers.ctrl) return std::nullopt;
    // With Num Lock on and Shift up this is '.' (0x2E); with both or neither it is the grey Delete
    // key's word.
    return FromWord(modifiers.numLock != modifiers.shift ? 0x532E : 0x5300);
  }
  if (const auto words = WordsFor(scancode)) return FromWord(Choose(*words, modifiers));
  return std::nullopt;
}

std::optional<platform::Keystroke> BiosKeyboard::KeyDown(SDL_Scancode scancode,
                                                         KeyModifiers modifiers) {
  // This has to come before TranslateKey, which drops keypad digits pressed with Alt.
  if (const auto keypad = KeypadFor(scancode); keypad && modifiers.alt) {
    composing_ = true;
    // The code wraps at 256, as the cast keeps the low byte: typing 3, 2, 1 goes 3, 32, 321 and
    // ends as 65, which is 'A'.
    code_ = static_cast<std::uint8_t>(code_ * 10 + keypad->digit);
    return std::nullopt;
  }
  // Any other key, Shift included, abandons a half-typed code. The Alt keys are exempt, so
  // pressing the second one keeps the digits.
  if (scancode != SDL_SCANCODE_LALT && scancode != SDL_SCANCODE_RALT) {
    composing_ = false;
    code_ = 0;
  }
  return TranslateKey(scancode, modifiers);
}

std::optional<platform::Keystroke> BiosKeyboard::KeyUp(SDL_Scancode scancode) {
  if (scancode != SDL_SCANCODE_LALT && scancode != SDL_SCANCODE_RALT) return std::nullopt;
  // The result is taken before the state is cleared, so that the next Alt code starts from
  // nothing. Typing 256 wraps to 0 and so counts as no code.
  const bool composed = composing_ && code_ != 0;
  const std::uint8_t code = code_;
  composing_ = false;
  code_ = 0;
  // A code of 0 makes no keystroke: the handler takes 0 as "nothing typed".
  if (!composed) return std::nullopt;
  return platform::Keystroke{0, code};
}

}  // namespace hosts::sdl
