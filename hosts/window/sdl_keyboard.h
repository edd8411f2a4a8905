// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "hosts/keys/host_keyboard.h"
#include "platform/devices/keyboard/scan_code.h"

namespace hosts::sdl {

// The PC key at the place of SDL's key (US layout, by position): its make
// code. Nothing for the keys the PC's keyboard does not have (the Windows
// and menu keys, media keys) and for Print Screen, whose service the PC here
// does not have.
std::optional<platform::ScanCode> PcKeyFor(SDL_Scancode scancode);

HostKeyState KeyStateFrom(std::uint16_t sdlModifiers);

// Keys the host keeps for itself: they never reach the PC.
enum class HostKey { kNone, kToggleFullscreen, kScreenshot };
HostKey HostKeyFor(SDL_Scancode scancode, const HostKeyState& state);

}  // namespace hosts::sdl
