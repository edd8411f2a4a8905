// SPDX-License-Identifier: GPL-2.0-or-later
#include "music/hsc_module.h"

namespace music::hsc {

Module::Module(std::span<const std::uint8_t> bytes)
    : bytes_(bytes), patternCount_(PatternCountForSize(bytes.size())) {
  // Zero would name pattern 0; filled with the end marker, entries past a short file send play
  // back to entry 0.
  order_.fill(kOrderEnd);
  for (std::size_t i = 0; i < kOrderOffset && i < bytes.size(); ++i) {
    // Byte 30, for example, lands in instrument 2 as its byte 6.
    instruments_[i / kInstrumentBytes][i % kInstrumentBytes] = bytes[i];
  }
  for (Instrument& instrument : instruments_) {
    instrument[kCarrierLevel] = CorrectKeyScaleBits(instrument[kCarrierLevel]);
    instrument[kModulatorLevel] = CorrectKeyScaleBits(instrument[kModulatorLevel]);
  }
  for (std::size_t i = 0;
       i < static_cast<std::size_t>(kOrderEntries) && kOrderOffset + i < bytes.size(); ++i) {
    order_[i] = bytes[kOrderOffset + i];
  }
}

// The indices are not checked here: row must be 0 to 63 and channel 0 to 8.
Cell Module::CellAt(int pattern, int row, int channel) const {
  const std::size_t at = CellOffset(pattern, row, channel);
  return Cell{bytes_[at], bytes_[at + 1]};
}

}  // namespace music::hsc
