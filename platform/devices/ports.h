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

namespace platform::memory {

// Real-mode segments of the memory windows the program addresses.
inline constexpr std::uint16_t kBiosDataSegment = 0x0040;
inline constexpr std::uint16_t kGraphicsSegment = 0xA000;
inline constexpr std::uint16_t kTextSegment = 0xB800;

inline constexpr std::size_t kBiosDataSize = 256;
inline constexpr std::size_t kGraphicsWindowSize = 65536;
inline constexpr std::size_t kTextWindowSize = 32768;

// BIOS data area offsets (segment 0040h).
inline constexpr std::uint16_t kBdaKeyboardHead = 0x1A;
inline constexpr std::uint16_t kBdaKeyboardTail = 0x1C;
inline constexpr std::uint16_t kBdaKeyboardRingStart = 0x1E;
inline constexpr std::uint16_t kBdaKeyboardRingEnd = 0x3E;
inline constexpr std::uint16_t kBdaVideoMode = 0x49;
inline constexpr std::uint16_t kBdaScreenColumns = 0x4A;
inline constexpr std::uint16_t kBdaCursorPositions = 0x50;
inline constexpr std::uint16_t kBdaCursorType = 0x60;
inline constexpr std::uint16_t kBdaCrtcBase = 0x63;
inline constexpr std::uint16_t kBdaTickCount = 0x6C;
inline constexpr std::uint16_t kBdaMidnightFlag = 0x70;
inline constexpr std::uint16_t kBdaBreakFlag = 0x71;
inline constexpr std::uint16_t kBdaKeyboardBufferStart = 0x80;
inline constexpr std::uint16_t kBdaKeyboardBufferEnd = 0x82;
inline constexpr std::uint16_t kBdaScreenRowsMinusOne = 0x84;
inline constexpr std::uint16_t kBdaCharacterHeight = 0x85;

// Ticks in a day: the BIOS wraps the tick count at midnight.
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

}  // namespace platform::memory
