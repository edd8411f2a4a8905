// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/vga/dac.h"

namespace platform {

// Setting either index rewinds to red; every third data access after that steps to the next entry.
void Dac::SetWriteIndex(std::uint8_t index) {
  address_ = index;
  component_ = 0;
  writeMode_ = true;
}

void Dac::SetReadIndex(std::uint8_t index) {
  address_ = index;
  component_ = 0;
  writeMode_ = false;
}

void Dac::WriteData(std::uint8_t value) {
  table_[static_cast<std::size_t>(address_) * 3 + component_] = value & 0x3F;
  if (++component_ == 3) {
    component_ = 0;
    // Wraps from 255 to 0, so the table index stays at most 767.
    ++address_;
  }
}

// Also moves the position the next write uses.
std::uint8_t Dac::ReadData() {
  const std::uint8_t value = table_[static_cast<std::size_t>(address_) * 3 + component_];
  if (++component_ == 3) {
    component_ = 0;
    ++address_;
  }
  return value;
}

}  // namespace platform
