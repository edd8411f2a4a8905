// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace platform::memory {

// BIOS data area offsets (segment 0040h).
inline constexpr std::uint16_t kBdaShiftFlags = 0x17;     // kShift* below
inline constexpr std::uint16_t kBdaKeysHeld = 0x18;       // kHeld* below
inline constexpr std::uint16_t kBdaAltKeypadCode = 0x19;  // the code typed so far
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
inline constexpr std::uint16_t kBdaKeyboardFlags3 = 0x96;  // kFlags3* below

// The bits of the keyboard's state bytes.
inline constexpr std::uint8_t kShiftRight = 0x01;
inline constexpr std::uint8_t kShiftLeft = 0x02;
inline constexpr std::uint8_t kShiftCtrl = 0x04;  // either Ctrl
inline constexpr std::uint8_t kShiftAlt = 0x08;   // either Alt
inline constexpr std::uint8_t kShiftScrollLock = 0x10;
inline constexpr std::uint8_t kShiftNumLock = 0x20;
inline constexpr std::uint8_t kShiftCapsLock = 0x40;
inline constexpr std::uint8_t kHeldLeftCtrl = 0x01;
inline constexpr std::uint8_t kHeldLeftAlt = 0x02;
inline constexpr std::uint8_t kHeldScrollLock = 0x10;
inline constexpr std::uint8_t kHeldNumLock = 0x20;
inline constexpr std::uint8_t kHeldCapsLock = 0x40;
inline constexpr std::uint8_t kFlags3LastWasE0 = 0x02;
inline constexpr std::uint8_t kFlags3RightCtrl = 0x04;
inline constexpr std::uint8_t kFlags3RightAlt = 0x08;
inline constexpr std::uint8_t kFlags3EnhancedKeyboard = 0x10;

// A word of the data area, low byte first as the CPU reads it: for the
// interrupt handlers, which reach the bytes directly.
inline std::uint16_t WordAt(std::span<const std::uint8_t> bda, std::uint16_t offset) {
  return static_cast<std::uint16_t>(bda[offset] | bda[offset + 1u] << 8);
}
inline void SetWordAt(std::span<std::uint8_t> bda, std::uint16_t offset, std::uint16_t value) {
  bda[offset] = static_cast<std::uint8_t>(value);
  bda[offset + 1u] = static_cast<std::uint8_t>(value >> 8);
}

// Ticks in a day: the BIOS wraps the tick count at midnight.
inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;

}  // namespace platform::memory
