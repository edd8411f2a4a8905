#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "tools/music/score.h"

namespace tools::music {

// The module layout the intro ships: 128 instruments of 12 bytes, a 51-byte
// order list, 12 patterns of 64 rows × 9 channels × 2 bytes, 2 zero bytes.
inline constexpr std::size_t kInstrumentBytes = 12;
inline constexpr std::size_t kOrderBytes = 51;
inline constexpr std::size_t kPatternBytes = 64 * 9 * 2;
inline constexpr std::size_t kPatternCount = 12;
inline constexpr std::size_t kOrderOffset = kInstrumentCount * kInstrumentBytes;
inline constexpr std::size_t kPatternsOffset = kOrderOffset + kOrderBytes;
inline constexpr std::size_t kModuleSize = kPatternsOffset + kPatternCount * kPatternBytes + 2;

// Order list bytes: a pattern number, a jump to entry (value − 80h), or the end.
inline constexpr std::uint8_t kOrderJump = 0x80;
inline constexpr std::uint8_t kOrderEnd = 0xFF;

// The 12 instrument bytes in the order the player loads them.
std::array<std::uint8_t, kInstrumentBytes> EncodeInstrument(const Instrument& instrument);

// The whole module file. Throws std::invalid_argument if the score does not
// have exactly kPatternCount patterns.
std::vector<std::uint8_t> BuildModule(const Score& score);

// A tracker view of the first `rows` rows as the player meets them, following
// the order list from its first entry: one column per channel.
void PrintRows(std::ostream& out, std::span<const std::uint8_t> module, int rows);

}  // namespace tools::music
