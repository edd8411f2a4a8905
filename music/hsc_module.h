// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "music/hsc_layout.h"

// A bounds-safe view of an HSC module in memory.
namespace music::hsc {

struct Cell {
  std::uint8_t note = 0;
  std::uint8_t effect = 0;
};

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
  // The top bit of a stray instrument number is dropped.
  const Instrument& InstrumentAt(std::uint8_t number) const {
    return instruments_[number & kInstrumentNumberBits];
  }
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
