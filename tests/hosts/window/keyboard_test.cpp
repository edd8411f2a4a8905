// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "hosts/window/sdl_keyboard.h"

namespace hosts::sdl {
namespace {

using platform::ScanCode;

// SDL's names for the PC's keys: the map the window passes its keys through.
// What each key then types is the BIOS's, tested there.
TEST(PcKeyFor, NamesThePcKeyAtEachPlace) {
  // An empty key means that PcKeyFor must return nothing for that scancode, rather than some
  // nearby key's code.
  struct Case {
    SDL_Scancode scancode;
    std::optional<ScanCode> key;
  };
  // The second ScanCode value tells apart keys that share a number: Return and keypad Enter are
  // both 0x1C, keypad 8 and the up arrow both 0x48, and keypad Enter and the arrow carry true. A
  // map that dropped the flag would merge each pair.
  const std::vector<Case> cases = {
      {SDL_SCANCODE_A, ScanCode{0x1E}},
      {SDL_SCANCODE_Z, ScanCode{0x2C}},
      {SDL_SCANCODE_SPACE, ScanCode{0x39}},
      {SDL_SCANCODE_RETURN, ScanCode{0x1C}},
      {SDL_SCANCODE_KP_ENTER, ScanCode{0x1C, true}},
      {SDL_SCANCODE_KP_8, ScanCode{0x48}},
      {SDL_SCANCODE_UP, ScanCode{0x48, true}},
      {SDL_SCANCODE_KP_DIVIDE, ScanCode{0x35, true}},
      {SDL_SCANCODE_RCTRL, platform::keys::kRightCtrl},
      {SDL_SCANCODE_RALT, platform::keys::kRightAlt},
      {SDL_SCANCODE_PAUSE, platform::keys::kBreak},
      {SDL_SCANCODE_SCROLLLOCK, platform::keys::kScrollLock},
      {SDL_SCANCODE_F12, ScanCode{0x58}},
      {SDL_SCANCODE_NONUSBACKSLASH, ScanCode{0x56}},
      {SDL_SCANCODE_LGUI, std::nullopt},
      {SDL_SCANCODE_PRINTSCREEN, std::nullopt},
      {SDL_SCANCODE_F13, std::nullopt},
      {SDL_SCANCODE_AUDIOMUTE, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PcKeyFor(c.scancode), c.key) << SDL_GetScancodeName(c.scancode);
  }
}

// A host key needs its exact modifiers: Alt+Return toggles full screen, while plain Return and
// Ctrl+Alt+Return both give kNone.
TEST(HostKeyFor, KeepsTheHostsKeysAndOnlyThose) {
  // The states differ in Ctrl and Alt alone; members left out keep their defaults.
  constexpr HostKeyState kNone{};
  constexpr HostKeyState kCtrl{.ctrl = true};
  constexpr HostKeyState kAlt{.alt = true};
  constexpr HostKeyState kCtrlAlt{.ctrl = true, .alt = true};
  struct HostCase {
    SDL_Scancode scancode;
    HostKeyState state;
    HostKey expected;
  };
  const std::vector<HostCase> cases = {
      {SDL_SCANCODE_F11, kNone, HostKey::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, kAlt, HostKey::kToggleFullscreen},
      {SDL_SCANCODE_KP_ENTER, kAlt, HostKey::kToggleFullscreen},
      {SDL_SCANCODE_RETURN, kNone, HostKey::kNone},
      {SDL_SCANCODE_RETURN, kCtrlAlt, HostKey::kNone},
      {SDL_SCANCODE_F5, kCtrl, HostKey::kScreenshot},
      {SDL_SCANCODE_F5, kNone, HostKey::kNone},
      // Ctrl+Alt+F-keys switch Linux consoles: never taken.
      {SDL_SCANCODE_F5, kCtrlAlt, HostKey::kNone},
      // Ctrl+Break is the PC's.
      {SDL_SCANCODE_PAUSE, kCtrl, HostKey::kNone},
      {SDL_SCANCODE_SCROLLLOCK, kCtrl, HostKey::kNone},
      {SDL_SCANCODE_ESCAPE, kNone, HostKey::kNone},
  };
  for (const HostCase& c : cases) {
    // The modifiers go into the message because one scancode stands in several rows; F5 alone has
    // three.
    EXPECT_EQ(HostKeyFor(c.scancode, c.state), c.expected)
        << SDL_GetScancodeName(c.scancode) << " ctrl " << c.state.ctrl << " alt " << c.state.alt;
  }
}

// SDL has separate left and right bits for each modifier, and HostKeyState has one flag for both.
// Only the right-hand bits are passed here, so a mapping that tested just the left ones would
// fail.
TEST(KeyStateFrom, ReadsEitherSideOfEachModifierAndTheLocks) {
  const HostKeyState right = KeyStateFrom(KMOD_RSHIFT | KMOD_RCTRL | KMOD_RALT);
  EXPECT_TRUE(right.shift && right.ctrl && right.alt);
  EXPECT_FALSE(right.capsLock || right.numLock);
  // Locks and held modifiers must not leak into each other: Caps and Num set their own two flags
  // and leave the other three false.
  const HostKeyState locks = KeyStateFrom(KMOD_CAPS | KMOD_NUM);
  EXPECT_TRUE(locks.capsLock && locks.numLock);
  EXPECT_FALSE(locks.shift || locks.ctrl || locks.alt);
}

}  // namespace
}  // namespace hosts::sdl
