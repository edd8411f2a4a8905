// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace platform {

enum class VideoMode : std::uint8_t { kText80x25 = 0x03, kGraphics320x200 = 0x13 };

// 256 entries of red, green and blue, 6 bits each.
using DacTable = std::array<std::uint8_t, 256 * 3>;

// Text attribute colours 0..15 reach the DAC through the attribute controller's
// palette, which the BIOS loads with these entries in the text mode.
inline constexpr std::array<std::uint8_t, 16> kTextAttributePalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The digital-to-analogue converter: one address register and a red-green-blue
// step counter shared by reading and writing, as on the real part.
class Dac {
 public:
  void SetWriteIndex(std::uint8_t index);
  void SetReadIndex(std::uint8_t index);
  void WriteData(std::uint8_t value);
  // Whether WriteData(value) would change the table.
  bool WouldChange(std::uint8_t value) const {
    return table_[static_cast<std::size_t>(address_) * 3 + component_] != (value & 0x3F);
  }
  std::uint8_t ReadData();
  std::uint8_t WriteIndex() const {
    return writeMode_ ? address_ : static_cast<std::uint8_t>(address_ + 1);
  }

  const DacTable& Table() const { return table_; }

 private:
  DacTable table_{};
  std::uint8_t address_ = 0;
  std::uint8_t component_ = 0;
  bool writeMode_ = true;
};

}  // namespace platform
