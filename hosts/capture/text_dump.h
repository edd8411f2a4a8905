// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/machine/machine.h"

namespace hosts {

// The text screen as people read it: a header line, the 25 rows in UTF-8 (the
// code page 437 glyphs), then the attribute bytes of each row in hexadecimal.
std::string DumpTextScreen(platform::Machine& machine);

// The Unicode character code page 437 shows for a byte.
char32_t Cp437ToUnicode(std::uint8_t code);

}  // namespace hosts
