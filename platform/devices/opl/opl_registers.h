// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The OPL2 (YM3812) register map, for the chip model, the player, the tools
// and the tests alike. Header only: it needs nothing of the emulator.
//
//  Chip registers
//  --------------
//   01h  test             bit 5: waveform select enable; without it every
//                         operator plays a sine whatever E0h says
//   02h  timer 1 preset   counts up in 80 us steps, overflows after 256
//   03h  timer 2 preset   counts up in 320 us steps
//   04h  timer control    bit 7: IRQ reset (clears the status flags, the
//                         other bits of that write are ignored)
//                         bit 6: mask timer 1   bit 5: mask timer 2
//                         bit 1: start timer 2  bit 0: start timer 1
//   08h  keyboard split   bit 7: CSM speech mode  bit 6: note select
//   BDh  rhythm           bit 7: tremolo depth  bit 6: vibrato depth
//                         bit 5: rhythm mode    bits 4-0: bass drum, snare,
//                         tom-tom, cymbal, hi-hat (key on when set)
//
//  Operator blocks: base + operator slot
//  -------------------------------------
//   20h-35h  character     bit 7: tremolo  bit 6: vibrato  bit 5: sustained
//                          bit 4: key-scale rate  bits 3-0: multiplier
//   40h-55h  level         bits 7-6: key-scale level
//                          bits 5-0: attenuation, 0 loudest, 0.75 dB steps
//   60h-75h  attack/decay  bits 7-4: attack  bits 3-0: decay
//   80h-95h  sustain/rel.  bits 7-4: sustain level  bits 3-0: release
//   E0h-F5h  waveform      bits 1-0: sine, half sine, rectified, quarter pulses
//
//  Channel blocks: base + channel 0-8
//  ----------------------------------
//   A0h-A8h  F-number low  bits 7-0 of the 10-bit F-number
//   B0h-B8h  key/block     bit 5: key on  bits 4-2: block (octave)
//                          bits 1-0: F-number bits 9-8
//   C0h-C8h  feedback      bits 3-1: modulator feedback
//                          bit 0: connection, 1 additive (both heard), 0 FM
//
//  Operator slots of the channels (hex)
//  ------------------------------------
//   channel     0   1   2   3   4   5   6   7   8
//   modulator  00  01  02  08  09  0A  10  11  12
//   carrier    03  04  05  0B  0C  0D  13  14  15
//   Slots 06h, 07h, 0Eh and 0Fh belong to no channel.
//
//  Status (read at the index port)
//  -------------------------------
//   bit 7: IRQ, either timer overflowed  bit 6: timer 1  bit 5: timer 2
//   bits 2-1 read 11b on an OPL2 and 00b on an OPL3.
namespace platform::opl {

inline constexpr int kChannels = 9;
// Slot addresses 00h to 15h, the gaps included.
inline constexpr int kOperatorSlots = 0x16;

// Chip registers.
inline constexpr std::uint8_t kRegTest = 0x01;
inline constexpr std::uint8_t kRegTimer1 = 0x02;
inline constexpr std::uint8_t kRegTimer2 = 0x03;
inline constexpr std::uint8_t kRegTimerControl = 0x04;
inline constexpr std::uint8_t kRegKeyboardSplit = 0x08;
inline constexpr std::uint8_t kRegRhythm = 0xBD;

// Operator blocks.
inline constexpr std::uint8_t kRegCharacter = 0x20;
inline constexpr std::uint8_t kRegLevel = 0x40;
inline constexpr std::uint8_t kRegAttackDecay = 0x60;
inline constexpr std::uint8_t kRegSustainRelease = 0x80;
inline constexpr std::uint8_t kRegWaveform = 0xE0;

// Channel blocks.
inline constexpr std::uint8_t kRegFNumberLow = 0xA0;
inline constexpr std::uint8_t kRegKeyBlock = 0xB0;
inline constexpr std::uint8_t kRegFeedback = 0xC0;

// 01h.
inline constexpr std::uint8_t kWaveSelectEnable = 0x20;

// 04h.
inline constexpr std::uint8_t kTimerIrqReset = 0x80;
inline constexpr std::uint8_t kTimer1Mask = 0x40;
inline constexpr std::uint8_t kTimer2Mask = 0x20;
inline constexpr std::uint8_t kTimer2Start = 0x02;
inline constexpr std::uint8_t kTimer1Start = 0x01;

// BDh.
inline constexpr std::uint8_t kRhythmMode = 0x20;
inline constexpr std::uint8_t kBassDrum = 0x10;
inline constexpr std::uint8_t kCymbal = 0x02;
inline constexpr std::uint8_t kHiHat = 0x01;

// 20h.
inline constexpr std::uint8_t kTremolo = 0x80;
inline constexpr std::uint8_t kVibrato = 0x40;
inline constexpr std::uint8_t kSustained = 0x20;
inline constexpr std::uint8_t kKeyScaleRate = 0x10;

// 40h.
inline constexpr std::uint8_t kKeyScaleBits = 0xC0;
inline constexpr std::uint8_t kAttenuationBits = 0x3F;

// 60h and 80h: the first rate or level of each pair sits in the high nibble.
inline constexpr int kHighNibbleShift = 4;

// A0h and B0h.
inline constexpr std::uint8_t kKeyOn = 0x20;
inline constexpr int kBlockShift = 2;
inline constexpr std::uint16_t kFNumberBits = 0x3FF;

// C0h.
inline constexpr std::uint8_t kConnectionAdditive = 0x01;
inline constexpr int kFeedbackShift = 1;

// Status.
inline constexpr std::uint8_t kStatusIrq = 0x80;
inline constexpr std::uint8_t kStatusTimer1 = 0x40;
inline constexpr std::uint8_t kStatusTimer2 = 0x20;
inline constexpr std::uint8_t kStatusOpl2IdleBits = 0x06;

inline constexpr std::array<std::uint8_t, kChannels> kModulatorSlot = {0x00, 0x01, 0x02, 0x08, 0x09,
                                                                       0x0A, 0x10, 0x11, 0x12};
inline constexpr std::uint8_t kCarrierSlotOffset = 3;

constexpr std::uint8_t ModulatorSlot(int channel) {
  return kModulatorSlot[static_cast<std::size_t>(channel)];
}
constexpr std::uint8_t CarrierSlot(int channel) {
  return static_cast<std::uint8_t>(ModulatorSlot(channel) + kCarrierSlotOffset);
}

// The register of an operator block (20h, 40h, 60h, 80h, E0h) for a channel's
// modulator or carrier.
constexpr std::uint8_t ModulatorRegister(std::uint8_t block, int channel) {
  return static_cast<std::uint8_t>(block + ModulatorSlot(channel));
}
constexpr std::uint8_t CarrierRegister(std::uint8_t block, int channel) {
  return static_cast<std::uint8_t>(block + CarrierSlot(channel));
}

// The register of a channel block (A0h, B0h, C0h).
constexpr std::uint8_t ChannelRegister(std::uint8_t block, int channel) {
  return static_cast<std::uint8_t>(block + channel);
}

// B0h's value for an F-number in a block, keyed on or not.
constexpr std::uint8_t KeyBlockValue(bool keyOn, int block, std::uint16_t fNumber) {
  return static_cast<std::uint8_t>((keyOn ? kKeyOn : 0) | block << kBlockShift |
                                   (fNumber & kFNumberBits) >> 8);
}

// The two nibbles of a 60h or 80h register.
constexpr std::uint8_t Nibbles(int high, int low) {
  return static_cast<std::uint8_t>(high << kHighNibbleShift | low);
}

}  // namespace platform::opl
