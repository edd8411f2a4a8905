// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace platform::ports {

// The I/O ports the program reaches, in one place.
inline constexpr std::uint16_t kKeyboardData = 0x60;
inline constexpr std::uint16_t kOplIndex = 0x388;
inline constexpr std::uint16_t kOplData = 0x389;
inline constexpr std::uint16_t kMiscOutputWrite = 0x3C2;
inline constexpr std::uint16_t kSequencerIndex = 0x3C4;
inline constexpr std::uint16_t kSequencerData = 0x3C5;
inline constexpr std::uint16_t kDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;
inline constexpr std::uint16_t kMiscOutputRead = 0x3CC;
inline constexpr std::uint16_t kGraphicsIndex = 0x3CE;
inline constexpr std::uint16_t kGraphicsData = 0x3CF;
inline constexpr std::uint16_t kCrtcIndex = 0x3D4;
inline constexpr std::uint16_t kCrtcData = 0x3D5;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;

// Input status 1: bit 3, the vertical sync pulse is in progress; bit 0, the
// display is disabled (the beam is outside the displayed dots of the
// displayed lines: in every horizontal blanking and in the vertical one).
inline constexpr std::uint8_t kVerticalRetraceBit = 0x08;
inline constexpr std::uint8_t kDisplayDisabledBit = 0x01;

// Miscellaneous output, bits 2-3: which of the two crystals clocks the dots.
inline constexpr std::uint8_t kMiscClockSelectMask = 0x0C;

// Sequencer registers.
inline constexpr std::uint8_t kSequencerReset = 0x00;         // bit 0 or 1 clear: held in reset
inline constexpr std::uint8_t kSequencerClockingMode = 0x01;  // bit 0: 8-dot characters

// Graphics controller registers.
inline constexpr std::uint8_t kGraphicsMiscellaneous = 0x06;  // bit 0: graphics, not text

// CRT controller registers: the beam's timing, which a mode set programs.
inline constexpr std::uint8_t kCrtcHorizontalTotal = 0x00;       // characters a line - 5
inline constexpr std::uint8_t kCrtcHorizontalDisplayEnd = 0x01;  // displayed characters - 1
inline constexpr std::uint8_t kCrtcVerticalTotal = 0x06;         // lines a frame - 2
inline constexpr std::uint8_t kCrtcOverflow = 0x07;              // bits 8 and 9 of the others
inline constexpr std::uint8_t kCrtcVerticalRetraceStart = 0x10;
inline constexpr std::uint8_t kCrtcVerticalRetraceEnd = 0x11;  // bits 0-3: the line it ends on
inline constexpr std::uint8_t kCrtcVerticalDisplayEnd = 0x12;  // displayed lines - 1

// CRT controller registers the display reads as it scans.
inline constexpr std::uint8_t kCrtcPresetRowScan = 0x08;
inline constexpr std::uint8_t kCrtcCursorStart = 0x0A;
inline constexpr std::uint8_t kCrtcCursorEnd = 0x0B;
inline constexpr std::uint8_t kCrtcCursorLocationHigh = 0x0E;
inline constexpr std::uint8_t kCrtcCursorLocationLow = 0x0F;

}  // namespace platform::ports
