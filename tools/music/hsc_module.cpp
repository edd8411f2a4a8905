// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/music/hsc_module.h"

#include <iomanip>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/devices/opl/opl_registers.h"

namespace tools::music {
namespace {

namespace opl = platform::opl;

// Writes a score out as the bytes of an HSC module and lists a module's rows as text. BuildModule
// starts from a zeroed buffer and fills in the instruments, through EncodeInstrument and
// CharacterByte, then the order list, then the pattern cells. PrintRows works from the finished
// bytes rather than the score, using EntryInPlay to walk the order list and NoteName to show
// notes, so it shows what was really written.
std::uint8_t CharacterByte(const Operator& op) {
  return static_cast<std::uint8_t>(
      (op.tremolo ? opl::kTremolo : 0) | (op.vibrato ? opl::kVibrato : 0) |
      (op.hold ? opl::kSustained : 0) | (op.keyScaleRate ? opl::kKeyScaleRate : 0) | op.multiple);
}

std::string NoteName(std::uint8_t note) {
  static constexpr const char* kNames[hsc::kSemitones] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                          "F#", "G-", "G#", "A-", "A#", "B-"};
  if (note == 0) {
    return "...";
  }
  if (note == hsc::kNoteKeyOff) {
    return "^^^";
  }
  if (note & hsc::kNoteSetInstrument) {
    return "ins";
  }
  // Notes count from 1: note 1 prints as C-0, and note 14 has k = 13 and prints as C#1.
  const int k = note - 1;
  return std::string(kNames[k % hsc::kSemitones]) + std::to_string(k / hsc::kSemitones);
}

// The entry the player plays from `entry` on, following jumps as it does;
// none if the list leads to no pattern the module has.
std::optional<int> EntryInPlay(std::span<const std::uint8_t> module, int entry, int patterns) {
  // The step limit ends the search when jumps lead only to one another; without it such a list
  // would loop forever.
  for (int step = 0; step <= hsc::kOrderEntries; ++step) {
    if (entry >= hsc::kOrderPositions) entry = 0;
    const std::uint8_t value = module[kOrderOffset + static_cast<std::size_t>(entry)];
    if (value < patterns) return entry;
    // A value that is neither a pattern of this module nor a jump sends play back to entry 0, as
    // running off the end does.
    entry = hsc::IsOrderJump(value) ? hsc::OrderJumpTarget(value) : 0;
  }
  return std::nullopt;
}

}  // namespace

hsc::Instrument EncodeInstrument(const Instrument& instrument) {
  const Operator& c = instrument.carrier;
  const Operator& m = instrument.modulator;
  hsc::Instrument bytes{};
  bytes[hsc::kCarrierCharacter] = CharacterByte(c);
  bytes[hsc::kModulatorCharacter] = CharacterByte(m);
  // The key-scale level bits (6 and 7) stay 0, which also keeps clear of the
  // bit swap players apply to them when they load.
  bytes[hsc::kCarrierLevel] = static_cast<std::uint8_t>(c.attenuation);
  bytes[hsc::kModulatorLevel] = static_cast<std::uint8_t>(m.attenuation);
  bytes[hsc::kCarrierAttackDecay] = opl::Nibbles(c.attack, c.decay);
  bytes[hsc::kModulatorAttackDecay] = opl::Nibbles(m.attack, m.decay);
  bytes[hsc::kCarrierSustainRelease] = opl::Nibbles(c.sustain, c.release);
  bytes[hsc::kModulatorSustainRelease] = opl::Nibbles(m.sustain, m.release);
  // The shift binds tighter than the |, so the feedback value moves into place before the
  // connection bit joins it.
  bytes[hsc::kFeedbackConnection] =
      static_cast<std::uint8_t>(instrument.feedback << opl::kFeedbackShift |
                                (instrument.additive ? opl::kConnectionAdditive : 0));
  bytes[hsc::kCarrierWaveform] = static_cast<std::uint8_t>(c.wave);
  bytes[hsc::kModulatorWaveform] = static_cast<std::uint8_t>(m.wave);
  bytes[hsc::kFineTune] = static_cast<std::uint8_t>(instrument.fineTune << hsc::kFineTuneShift);
  return bytes;
}

std::vector<std::uint8_t> BuildModule(const Score& score) {
  if (score.patterns.size() != kPatternCount) {
    throw std::invalid_argument("the module holds " + std::to_string(kPatternCount) +
                                " patterns; the score has " +
                                std::to_string(score.patterns.size()));
  }
  // The zero fill also supplies the 2 bytes after the last pattern, which nothing below writes.
  std::vector<std::uint8_t> module(kModuleSize, 0);
  for (const Instrument& instrument : score.instruments) {
    const hsc::Instrument bytes = EncodeInstrument(instrument);
    // The slot comes from the instrument's number, not its place in the score. A number the score
    // leaves out keeps zero bytes, and of two instruments with the same number the later one
    // stays.
    std::copy(bytes.begin(), bytes.end(),
              module.begin() + instrument.number * static_cast<std::ptrdiff_t>(kInstrumentBytes));
  }

  auto order = module.begin() + static_cast<std::ptrdiff_t>(kOrderOffset);
  // Filled with end marks first, so the slots after the score's last entry already end the tune
  // unless a loop is asked for.
  std::fill(order, order + hsc::kOrderEntries, hsc::kOrderEnd);
  for (std::size_t i = 0; i < score.order.size(); ++i) {
    order[static_cast<std::ptrdiff_t>(i)] = static_cast<std::uint8_t>(score.order[i]);
  }
  if (score.orderEnd == OrderEnd::kLoop) {
    // The jump replaces the end mark right after the last entry, so a looping score's order must
    // leave a slot free for it. With 20 entries, the jump goes into slot 20.
    order[static_cast<std::ptrdiff_t>(score.order.size())] = hsc::OrderJumpTo(score.loopEntry);
  }

  for (std::size_t p = 0; p < kPatternCount; ++p) {
    for (int row = 0; row < hsc::kRows; ++row) {
      for (int channel = 0; channel < hsc::kChannels; ++channel) {
        const Cell& cell =
            score.patterns[p]
                .rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)];
        // A cell is two bytes, the note and then its effect; PrintRows reads them back in the same
        // order.
        const std::size_t at = hsc::CellOffset(static_cast<int>(p), row, channel);
        module[at] = cell.note;
        module[at + 1] = cell.effect;
      }
    }
  }
  return module;
}

void PrintRows(std::ostream& out, std::span<const std::uint8_t> module, int rows) {
  if (module.size() < kModuleSize) {
    throw std::invalid_argument("not a whole module");
  }
  const int patterns = hsc::PatternCountForSize(module.size());
  out << "ord pat row |";
  for (int channel = 0; channel < hsc::kChannels; ++channel) {
    out << " ch" << channel << "    |";
  }
  out << '\n';
  std::optional<int> entry = EntryInPlay(module, 0, patterns);
  int row = 0;
  // Ends early if the order list leads to no pattern. A looping tune goes on from its loop entry
  // until enough rows are printed.
  for (int printed = 0; printed < rows && entry; ++printed) {
    const int pattern = module[kOrderOffset + static_cast<std::size_t>(*entry)];
    out << std::setw(3) << *entry << ' ' << std::setw(3) << pattern << ' ' << std::setw(3) << row
        << " |";
    for (int channel = 0; channel < hsc::kChannels; ++channel) {
      const std::size_t cell = hsc::CellOffset(pattern, row, channel);
      // Base and fill character stay set on a stream, so both are put back for the decimal columns
      // of the next row. The width applies to one value only and is set each time.
      out << ' ' << NoteName(module[cell]) << ' ' << std::hex << std::setw(2) << std::setfill('0')
          << static_cast<int>(module[cell + 1]) << std::dec << std::setfill(' ') << " |";
    }
    out << '\n';
    if (++row == hsc::kRows) {
      row = 0;
      // The search starts one past the entry in play, so jumps and the wrap at the end of the list
      // are resolved before the next row prints.
      entry = EntryInPlay(module, *entry + 1, patterns);
    }
  }
}

}  // namespace tools::music
