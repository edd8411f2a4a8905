// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "music/hsc_layout.h"

// The score: the music written in our own small text notation (README.md in
// this folder describes it), read into the parts an HSC module is made of.
namespace tools::music {

namespace hsc = ::music::hsc;

// The score is cut as the module is: its channels, rows and instruments are
// the module's, and its notes are already the module's note bytes.
inline constexpr int kChannelCount = hsc::kChannels;
inline constexpr int kRowsPerPattern = hsc::kRows;
inline constexpr int kRowsPerBar = 16;
inline constexpr int kInstrumentCount = hsc::kInstrumentCount;
inline constexpr std::uint8_t kKeyOff = hsc::kNoteKeyOff;

struct Operator {
  int multiple = 0;     // frequency multiple code, 0 to 15
  int attenuation = 0;  // 0 (loudest) to 63, in 0.75 dB steps
  int attack = 0;
  int decay = 0;
  int sustain = 0;  // sustain level: 0 full, each step 3 dB quieter
  int release = 0;
  int wave = 0;  // 0 sine, 1 half sine, 2 rectified sine, 3 quarter pulses
  bool tremolo = false;
  bool vibrato = false;
  bool hold = false;  // stays at the sustain level until the key is released
  bool keyScaleRate = false;
};

struct Instrument {
  int number = 0;
  std::string name;
  Operator modulator;
  Operator carrier;
  int feedback = 0;  // 0 to 7, the modulator's self-modulation
  bool additive = false;
  int fineTune = 0;  // 0 to 15, added to every frequency number
};

struct Cell {
  std::uint8_t note = 0;
  std::uint8_t effect = 0;
};

using PatternRows = std::array<std::array<Cell, kChannelCount>, kRowsPerPattern>;

struct Pattern {
  std::string title;
  PatternRows rows{};
};

enum class OrderEnd { kStop, kLoop };

struct Score {
  std::vector<Instrument> instruments;
  std::vector<Pattern> patterns;  // by pattern number
  std::vector<int> order;
  OrderEnd orderEnd = OrderEnd::kStop;
  int loopEntry = 0;  // the order entry play goes on from with kLoop
};

// A mistake in the score, with the line it is on.
class ScoreError : public std::runtime_error {
 public:
  ScoreError(int line, const std::string& message);
  int line() const { return line_; }

 private:
  int line_;
};

// Reads the whole score. Throws ScoreError for anything it cannot place: an
// unknown word, a bar that is not 16 rows long, a pattern that runs past
// row 63, an order entry naming a pattern that does not exist.
Score ParseScore(std::string_view text);

// "C-4", "F#2": the HSC note byte for a note name, or ScoreError.
std::uint8_t ParseNoteName(std::string_view name, int line);

// The section a pattern belongs to: the first word of its title ("chorus,
// livelier: F G Em Am" is a chorus), or "untitled".
std::string SectionOf(const Pattern& pattern);

// The section of each entry of the order, in the order's order.
std::vector<std::string> SectionsOfEntries(const Score& score);

}  // namespace tools::music
