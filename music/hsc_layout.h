// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// The HSC module file, byte by byte: what the player reads and the music
// generator writes, so that the two can never disagree.
//
//   offset 0      128 instruments of 12 bytes
//   offset 1,536  the order list, 51 entries of one byte
//   offset 1,587  patterns: 64 rows of 9 channels of 2 bytes (note, effect)
namespace music::hsc {

inline constexpr int kChannels = 9;
inline constexpr int kInstrumentCount = 128;
// Instrument numbers are 7 bits wide.
inline constexpr std::uint8_t kInstrumentNumberBits = kInstrumentCount - 1;
inline constexpr std::size_t kInstrumentBytes = 12;
inline constexpr std::size_t kOrderOffset = kInstrumentCount * kInstrumentBytes;  // 1,536
inline constexpr int kOrderEntries = 51;
inline constexpr std::size_t kPatternsOffset = kOrderOffset + kOrderEntries;  // 1,587
inline constexpr int kRows = 64;
inline constexpr std::size_t kCellBytes = 2;
inline constexpr std::size_t kRowBytes = kChannels * kCellBytes;  // 18
inline constexpr std::size_t kPatternBytes = kRows * kRowBytes;   // 1,152
inline constexpr int kMaxPatterns = 50;
// The smallest file that holds one whole pattern.
inline constexpr std::size_t kSmallestPlayableSize = kPatternsOffset + kPatternBytes;

// Order list entries: a pattern number, a jump, or the end of the list.
inline constexpr std::uint8_t kOrderJumpFirst = 0x80;  // jump to entry (value and 7Fh)
inline constexpr std::uint8_t kOrderJumpLast = 0xB1;
inline constexpr std::uint8_t kOrderJumpTargetBits = 0x7F;
inline constexpr std::uint8_t kOrderEnd = 0xFF;
// Play never reaches entry 50: the position wraps to 0 there.
inline constexpr int kOrderPositions = 50;

constexpr bool IsOrderJump(std::uint8_t entry) {
  return entry >= kOrderJumpFirst && entry <= kOrderJumpLast;
}
constexpr std::uint8_t OrderJumpTo(int position) {
  return static_cast<std::uint8_t>(kOrderJumpFirst + position);
}
constexpr int OrderJumpTarget(std::uint8_t entry) { return entry & kOrderJumpTargetBits; }

// Note bytes: 0 none, 1 + octave × 12 + semitone a note, then a key-off.
inline constexpr std::uint8_t kNoteSetInstrument = 0x80;  // the effect byte is the instrument
inline constexpr std::uint8_t kNoteKeyOff = 0x7F;
inline constexpr int kSemitones = 12;
inline constexpr int kHighestOctave = 7;

constexpr std::uint8_t NoteByte(int octave, int semitone) {
  return static_cast<std::uint8_t>(1 + octave * kSemitones + semitone);
}

// Instrument bytes, each named for the OPL2 register it is written to.
enum InstrumentByte : std::size_t {
  kCarrierCharacter = 0,  // 20h: tremolo, vibrato, sustain, key scaling, multiplier
  kModulatorCharacter = 1,
  kCarrierLevel = 2,  // 40h: key-scale level (bits 6-7), attenuation (bits 0-5)
  kModulatorLevel = 3,
  kCarrierAttackDecay = 4,  // 60h
  kModulatorAttackDecay = 5,
  kCarrierSustainRelease = 6,  // 80h
  kModulatorSustainRelease = 7,
  kFeedbackConnection = 8,  // C0h: feedback (bits 1-3), additive (bit 0)
  kCarrierWaveform = 9,     // E0h
  kModulatorWaveform = 10,
  kFineTune = 11,  // high nibble, added to every F-number
};
inline constexpr int kFineTuneShift = 4;

using Instrument = std::array<std::uint8_t, kInstrumentBytes>;

// The tracker stores the two key-scale bits of a level byte swapped.
constexpr std::uint8_t CorrectKeyScaleBits(std::uint8_t level) {
  return (level & 0x40) ? static_cast<std::uint8_t>(level ^ 0x80) : level;
}

// Whole patterns a file of `size` bytes holds; bytes after the last one are
// not music.
constexpr int PatternCountForSize(std::size_t size) {
  if (size < kPatternsOffset) return 0;
  return static_cast<int>(
      std::min<std::size_t>((size - kPatternsOffset) / kPatternBytes, kMaxPatterns));
}

// Where the note byte of a cell is; its effect byte follows.
constexpr std::size_t CellOffset(int pattern, int row, int channel) {
  return kPatternsOffset + static_cast<std::size_t>(pattern) * kPatternBytes +
         static_cast<std::size_t>(row) * kRowBytes + static_cast<std::size_t>(channel) * kCellBytes;
}

}  // namespace music::hsc
