// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "platform/devices/keyboard/scan_code.h"

namespace hosts::web {

// The PC key at the place of a KeyboardEvent.code (the key's place on a US
// keyboard, whatever layout the user has): its make code. Nothing for the
// keys a PC's keyboard does not have (the Windows and menu keys, media keys,
// F13 and up), which the page leaves to the browser, and for Print Screen,
// whose service the PC here does not have.
std::optional<platform::ScanCode> PcKeyFor(std::string_view code);

}  // namespace hosts::web
