#include "tools/music/hsc_module.h"

#include <iomanip>
#include <stdexcept>
#include <string>

namespace tools::music {
namespace {

std::uint8_t CharacteristicByte(const Operator& op) {
  return static_cast<std::uint8_t>((op.tremolo ? 0x80 : 0) | (op.vibrato ? 0x40 : 0) |
                                   (op.hold ? 0x20 : 0) | (op.keyScaleRate ? 0x10 : 0) |
                                   op.multiple);
}

std::string NoteName(std::uint8_t note) {
  static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                             "F#", "G-", "G#", "A-", "A#", "B-"};
  if (note == 0) {
    return "...";
  }
  if (note == kKeyOff) {
    return "^^^";
  }
  if (note & 0x80) {
    return "ins";
  }
  const int k = note - 1;
  return std::string(kNames[k % 12]) + std::to_string(k / 12);
}

}  // namespace

std::array<std::uint8_t, kInstrumentBytes> EncodeInstrument(const Instrument& instrument) {
  const Operator& c = instrument.carrier;
  const Operator& m = instrument.modulator;
  // The key-scale level bits (6 and 7 of bytes 2 and 3) stay 0, which also
  // keeps clear of the bit swap players apply to them when they load.
  return {CharacteristicByte(c),
          CharacteristicByte(m),
          static_cast<std::uint8_t>(c.attenuation),
          static_cast<std::uint8_t>(m.attenuation),
          static_cast<std::uint8_t>(c.attack << 4 | c.decay),
          static_cast<std::uint8_t>(m.attack << 4 | m.decay),
          static_cast<std::uint8_t>(c.sustain << 4 | c.release),
          static_cast<std::uint8_t>(m.sustain << 4 | m.release),
          static_cast<std::uint8_t>(instrument.feedback << 1 | (instrument.additive ? 1 : 0)),
          static_cast<std::uint8_t>(c.wave),
          static_cast<std::uint8_t>(m.wave),
          static_cast<std::uint8_t>(instrument.fineTune << 4)};
}

std::vector<std::uint8_t> BuildModule(const Score& score) {
  if (score.patterns.size() != kPatternCount) {
    throw std::invalid_argument("the module holds " + std::to_string(kPatternCount) +
                                " patterns; the score has " +
                                std::to_string(score.patterns.size()));
  }
  std::vector<std::uint8_t> module(kModuleSize, 0);
  for (const Instrument& instrument : score.instruments) {
    const auto bytes = EncodeInstrument(instrument);
    std::copy(bytes.begin(), bytes.end(),
              module.begin() + static_cast<std::ptrdiff_t>(instrument.number * kInstrumentBytes));
  }

  auto order = module.begin() + static_cast<std::ptrdiff_t>(kOrderOffset);
  std::fill(order, order + static_cast<std::ptrdiff_t>(kOrderBytes), kOrderEnd);
  for (std::size_t i = 0; i < score.order.size(); ++i) {
    order[static_cast<std::ptrdiff_t>(i)] = static_cast<std::uint8_t>(score.order[i]);
  }
  if (score.orderEnd == OrderEnd::kLoop) {
    order[static_cast<std::ptrdiff_t>(score.order.size())] =
        static_cast<std::uint8_t>(kOrderJump + score.loopEntry);
  }

  for (std::size_t p = 0; p < kPatternCount; ++p) {
    std::size_t offset = kPatternsOffset + p * kPatternBytes;
    for (const auto& row : score.patterns[p].rows) {
      for (const Cell& cell : row) {
        module[offset++] = cell.note;
        module[offset++] = cell.effect;
      }
    }
  }
  return module;
}

void PrintRows(std::ostream& out, std::span<const std::uint8_t> module, int rows) {
  if (module.size() < kModuleSize) {
    throw std::invalid_argument("not a whole module");
  }
  out << "ord pat row |";
  for (int channel = 0; channel < kChannelCount; ++channel) {
    out << " ch" << channel << "    |";
  }
  out << '\n';
  std::size_t entry = 0;
  int row = 0;
  for (int printed = 0; printed < rows; ++printed) {
    const std::uint8_t pattern = module[kOrderOffset + entry];
    out << std::setw(3) << entry << ' ' << std::setw(3) << static_cast<int>(pattern) << ' '
        << std::setw(3) << row << " |";
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const std::size_t cell = kPatternsOffset + pattern * kPatternBytes +
                               static_cast<std::size_t>(row * kChannelCount + channel) * 2;
      out << ' ' << NoteName(module[cell]) << ' ' << std::hex << std::setw(2) << std::setfill('0')
          << static_cast<int>(module[cell + 1]) << std::dec << std::setfill(' ') << " |";
    }
    out << '\n';
    if (++row == kRowsPerPattern) {
      row = 0;
      ++entry;
      // Entry 50 wraps to 0, as does any end mark or number past the patterns.
      const std::uint8_t next = entry < kOrderBytes ? module[kOrderOffset + entry] : kOrderEnd;
      if (next >= kOrderJump && next < kOrderJump + kOrderBytes - 1) {
        entry = static_cast<std::size_t>(next - kOrderJump);
      } else if (next >= kPatternCount) {
        entry = 0;
      }
    }
  }
}

}  // namespace tools::music
