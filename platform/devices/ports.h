#pragma once

#include <cstdint>

namespace platform::ports {

// The I/O ports the program reaches, in one place.
inline constexpr std::uint16_t kOplIndex = 0x388;
inline constexpr std::uint16_t kOplData = 0x389;
inline constexpr std::uint16_t kDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;
inline constexpr std::uint16_t kCrtcIndex = 0x3D4;
inline constexpr std::uint16_t kCrtcData = 0x3D5;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;

// Bit 3 of input status 1: the vertical sync pulse is in progress.
inline constexpr std::uint8_t kVerticalRetraceBit = 0x08;

// CRT controller registers the machine models.
inline constexpr std::uint8_t kCrtcPresetRowScan = 0x08;
inline constexpr std::uint8_t kCrtcCursorStart = 0x0A;
inline constexpr std::uint8_t kCrtcCursorEnd = 0x0B;
inline constexpr std::uint8_t kCrtcCursorLocationHigh = 0x0E;
inline constexpr std::uint8_t kCrtcCursorLocationLow = 0x0F;

}  // namespace platform::ports
