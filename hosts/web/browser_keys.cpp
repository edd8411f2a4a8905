// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/browser_keys.h"

#include <array>
#include <utility>

namespace hosts::web {
namespace {

using platform::ScanCode;

// Marks a key that shares its code with another and is told apart only by the second field: {0x1C}
// is Enter and Extended(0x1C) is NumpadEnter, {0x48} is Numpad8 and Extended(0x48) is ArrowUp.
// Without the mark, both keys of such a pair would reach the machine as one.
constexpr ScanCode Extended(std::uint8_t code) { return {code, true}; }

// The PC's 101/102-key keyboard by the browser's names. Pause is Break: see
// keys::kBreak.
constexpr auto kPcKeys = std::to_array<std::pair<std::string_view, ScanCode>>({
    {"Escape", {0x01}},
    {"Digit1", {0x02}},
    {"Digit2", {0x03}},
    {"Digit3", {0x04}},
    {"Digit4", {0x05}},
    {"Digit5", {0x06}},
    {"Digit6", {0x07}},
    {"Digit7", {0x08}},
    {"Digit8", {0x09}},
    {"Digit9", {0x0A}},
    {"Digit0", {0x0B}},
    {"Minus", {0x0C}},
    {"Equal", {0x0D}},
    {"Backspace", {0x0E}},
    {"Tab", {0x0F}},
    {"KeyQ", {0x10}},
    {"KeyW", {0x11}},
    {"KeyE", {0x12}},
    {"KeyR", {0x13}},
    {"KeyT", {0x14}},
    {"KeyY", {0x15}},
    {"KeyU", {0x16}},
    {"KeyI", {0x17}},
    {"KeyO", {0x18}},
    {"KeyP", {0x19}},
    {"BracketLeft", {0x1A}},
    {"BracketRight", {0x1B}},
    {"Enter", {0x1C}},
    {"ControlLeft", {0x1D}},
    {"KeyA", {0x1E}},
    {"KeyS", {0x1F}},
    {"KeyD", {0x20}},
    {"KeyF", {0x21}},
    {"KeyG", {0x22}},
    {"KeyH", {0x23}},
    {"KeyJ", {0x24}},
    {"KeyK", {0x25}},
    {"KeyL", {0x26}},
    {"Semicolon", {0x27}},
    {"Quote", {0x28}},
    {"Backquote", {0x29}},
    {"ShiftLeft", {0x2A}},
    {"Backslash", {0x2B}},
    {"KeyZ", {0x2C}},
    {"KeyX", {0x2D}},
    {"KeyC", {0x2E}},
    {"KeyV", {0x2F}},
    {"KeyB", {0x30}},
    {"KeyN", {0x31}},
    {"KeyM", {0x32}},
    {"Comma", {0x33}},
    {"Period", {0x34}},
    {"Slash", {0x35}},
    {"ShiftRight", {0x36}},
    {"NumpadMultiply", {0x37}},
    {"AltLeft", {0x38}},
    {"Space", {0x39}},
    {"CapsLock", {0x3A}},
    {"F1", {0x3B}},
    {"F2", {0x3C}},
    {"F3", {0x3D}},
    {"F4", {0x3E}},
    {"F5", {0x3F}},
    {"F6", {0x40}},
    {"F7", {0x41}},
    {"F8", {0x42}},
    {"F9", {0x43}},
    {"F10", {0x44}},
    {"NumLock", {0x45}},
    {"ScrollLock", {0x46}},
    {"Numpad7", {0x47}},
    {"Numpad8", {0x48}},
    {"Numpad9", {0x49}},
    {"NumpadSubtract", {0x4A}},
    {"Numpad4", {0x4B}},
    {"Numpad5", {0x4C}},
    {"Numpad6", {0x4D}},
    {"NumpadAdd", {0x4E}},
    {"Numpad1", {0x4F}},
    {"Numpad2", {0x50}},
    {"Numpad3", {0x51}},
    {"Numpad0", {0x52}},
    {"NumpadDecimal", {0x53}},
    {"IntlBackslash", {0x56}},
    {"F11", {0x57}},
    {"F12", {0x58}},
    {"NumpadEnter", Extended(0x1C)},
    {"ControlRight", Extended(0x1D)},
    {"NumpadDivide", Extended(0x35)},
    {"AltRight", Extended(0x38)},
    {"Pause", platform::keys::kBreak},
    {"Home", Extended(0x47)},
    {"ArrowUp", Extended(0x48)},
    {"PageUp", Extended(0x49)},
    {"ArrowLeft", Extended(0x4B)},
    {"ArrowRight", Extended(0x4D)},
    {"End", Extended(0x4F)},
    {"ArrowDown", Extended(0x50)},
    {"PageDown", Extended(0x51)},
    {"Insert", Extended(0x52)},
    {"Delete", Extended(0x53)},
});

}  // namespace

// Press and release both look the key up here, by PageHost::KeyDown and KeyUp, so the two always
// agree on its code. The name must match exactly, case included: "KeyA" gives 0x1E, "keya"
// nothing.
std::optional<ScanCode> PcKeyFor(std::string_view code) {
  // The table runs roughly by scan code, not by name, so it is searched from the front; a binary
  // search would need it sorted by name first. Should a name be entered twice, the first entry
  // wins.
  for (const auto& [name, pc] : kPcKeys) {
    // Whole names are compared, length included, so "F1" does not stop at "F11" or the other way
    // round.
    if (name == code) return pc;
  }
  // An empty result, not a code of zero, means no such key: for "MetaLeft" KeyDown then queues
  // nothing and returns false, and KeyUp does nothing.
  return std::nullopt;
}

}  // namespace hosts::web
