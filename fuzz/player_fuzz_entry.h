// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

// Plays `input` as an HSC module through the player on a fresh machine with an
// OPL2: Start, a few hundred timer ticks with a fade on the way, Stop. The
// last input byte picks whether ticks are passed on and when the fade starts.
// Returns what the player got wrong, or nothing. Reads and writes outside the
// module or the player are left to the sanitizers to catch.
std::string PlayFuzzInput(std::span<const std::uint8_t> input);

}  // namespace fuzz
