// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <vector>

#include "music/hsc_layout.h"
#include "tools/music/score.h"

namespace tools::music {

using hsc::kInstrumentBytes;
using hsc::kOrderOffset;
using hsc::kPatternBytes;
using hsc::kPatternsOffset;

// The module the intro ships: 12 patterns, then 2 zero bytes.
inline constexpr std::size_t kPatternCount = 12;
inline constexpr std::size_t kModuleSize = kPatternsOffset + kPatternCount * kPatternBytes + 2;

// The 12 instrument bytes the player loads into the chip.
hsc::Instrument EncodeInstrument(const Instrument& instrument);

// The whole module file. Throws std::invalid_argument if the score does not
// have exactly kPatternCount patterns.
std::vector<std::uint8_t> BuildModule(const Score& score);

// A tracker view of the first `rows` rows as the player meets them, following
// the order list from its first entry: one column per channel.
void PrintRows(std::ostream& out, std::span<const std::uint8_t> module, int rows);

}  // namespace tools::music
