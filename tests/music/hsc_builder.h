// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "music/hsc_module.h"

namespace music::testing {

// Builds an HSC module in memory: zero instruments, empty patterns and an
// order list that ends at once, until told otherwise.
class HscBuilder {
 public:
  explicit HscBuilder(int patterns)
      : bytes_(hsc::kPatternsOffset + static_cast<std::size_t>(patterns) * hsc::kPatternBytes, 0) {
    // Zero is a valid order entry, naming pattern 0, so the list needs its end marks written
    // explicitly.
    for (std::size_t i = 0; i < hsc::kOrderEntries; ++i)
      bytes_[hsc::kOrderOffset + i] = hsc::kOrderEnd;
  }

  // Instruments sit at the very start of the module, so no base offset is added.
  HscBuilder& Instrument(int number, const hsc::Instrument& bytes) {
    for (std::size_t i = 0; i < hsc::kInstrumentBytes; ++i) {
      bytes_[static_cast<std::size_t>(number) * hsc::kInstrumentBytes + i] = bytes[i];
    }
    return *this;
  }
  // Entries after the given ones keep their value: on a fresh builder Order({0}) plays pattern 0
  // and then meets the end mark. Takes at most kOrderEntries.
  HscBuilder& Order(std::initializer_list<std::uint8_t> entries) {
    std::size_t i = hsc::kOrderOffset;
    for (std::uint8_t entry : entries) bytes_[i++] = entry;
    return *this;
  }
  // A second call for the same place replaces both bytes, note and effect.
  HscBuilder& Cell(int pattern, int row, int channel, std::uint8_t note, std::uint8_t effect) {
    const std::size_t at = hsc::kPatternsOffset +
                           static_cast<std::size_t>(pattern) * hsc::kPatternBytes +
                           static_cast<std::size_t>(row) * hsc::kRowBytes +
                           static_cast<std::size_t>(channel) * hsc::kCellBytes;
    bytes_[at] = note;
    bytes_[at + 1] = effect;
    return *this;
  }
  // Adds zero bytes behind the last pattern, for modules whose length does not match their pattern
  // count.
  HscBuilder& Append(std::size_t extraBytes) {
    bytes_.resize(bytes_.size() + extraBytes, 0);
    return *this;
  }

  // The reference is to the builder's own buffer, so it must not outlive the builder.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace music::testing
