#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The layout of an HSC module and a bounds-safe view of one in memory.
namespace music::hsc {

inline constexpr int kChannels = 9;
inline constexpr int kInstrumentCount = 128;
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

// Order list entries.
inline constexpr std::uint8_t kOrderJumpFirst = 0x80;  // jump to entry (value and 7Fh)
inline constexpr std::uint8_t kOrderJumpLast = 0xB1;
inline constexpr std::uint8_t kOrderEnd = 0xFF;
// Play never reaches entry 50: the position wraps to 0 there.
inline constexpr int kOrderPositions = 50;

// Note bytes.
inline constexpr std::uint8_t kNoteSetInstrument = 0x80;
inline constexpr std::uint8_t kNoteKeyOff = 0x7F;

// Instrument bytes.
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

using Instrument = std::array<std::uint8_t, kInstrumentBytes>;

struct Cell {
  std::uint8_t note = 0;
  std::uint8_t effect = 0;
};

// Whole patterns a file of `size` bytes holds; bytes after the last one are
// not music.
int PatternCountForSize(std::size_t size);

// The tracker stores the two key-scale bits of a level byte swapped.
constexpr std::uint8_t CorrectKeyScaleBits(std::uint8_t level) {
  return (level & 0x40) ? static_cast<std::uint8_t>(level ^ 0x80) : level;
}

// A module as the player reads it. The instruments and the order list are the
// view's own corrected copy; the patterns are read in place from the caller's
// bytes, which must outlive the view and are never written. Whatever the
// bytes, nothing outside them is read: a short file has zero instruments and
// an order list that ends where the file does.
class Module {
 public:
  Module() = default;
  explicit Module(std::span<const std::uint8_t> bytes);

  int PatternCount() const { return patternCount_; }
  // Instrument numbers are 7 bits wide; the top bit of a stray number is dropped.
  const Instrument& InstrumentAt(std::uint8_t number) const { return instruments_[number & 0x7F]; }
  std::uint8_t OrderEntry(int position) const { return order_[static_cast<std::size_t>(position)]; }
  // `pattern` must be below PatternCount().
  Cell CellAt(int pattern, int row, int channel) const;

 private:
  std::span<const std::uint8_t> bytes_;
  std::array<Instrument, kInstrumentCount> instruments_{};
  std::array<std::uint8_t, kOrderEntries> order_{};
  int patternCount_ = 0;
};

}  // namespace music::hsc
