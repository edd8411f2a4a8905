// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

namespace music {

inline constexpr int kFmChannels = 9;
using ChannelBytes = std::array<std::uint8_t, kFmChannels>;

inline constexpr std::uint8_t kLevelIdle = 255;
inline constexpr std::uint8_t kNoInstrument = 255;
inline constexpr std::uint8_t kNoteStartedFlag = 255;
inline constexpr std::uint8_t kPlayingFlag = 255;

// The player's status record, byte for byte as the program reads it.
struct PlayerStatusBlock {
  ChannelBytes LastNote;         // note byte of the latest note started, 0 before any
  ChannelBytes Instrument;       // 255: none
  ChannelBytes EqualizerLevels;  // 0 to 15 after a note, 255 idle
  ChannelBytes NoteStarted;      // 255 if a note started in the latest tick
  std::uint8_t OrderPosition;    // order-list entry of the pattern in play
  std::uint8_t PatternNumber;
  std::uint8_t Row;      // next row, 0 to 63
  std::uint8_t Playing;  // 255 after Start, 0 after Stop
};
static_assert(sizeof(PlayerStatusBlock) == 40);
static_assert(std::is_trivially_copyable_v<PlayerStatusBlock>);

// The status before the first Start.
constexpr PlayerStatusBlock IdleStatus() {
  PlayerStatusBlock status{};
  status.Instrument.fill(kNoInstrument);
  status.EqualizerLevels.fill(kLevelIdle);
  return status;
}

// The level of a note just started, from the 6-bit attenuations (0 loudest) of
// the channel's two operators.
constexpr std::uint8_t NoteLevel(int carrierAttenuation, int modulatorAttenuation) {
  return static_cast<std::uint8_t>(
      std::min(15, (128 - carrierAttenuation - modulatorAttenuation) / 8));
}

// A level one tick later: down by one, and idle the tick after 0.
constexpr std::uint8_t DecayedLevel(std::uint8_t level) {
  if (level == kLevelIdle || level == 0) return kLevelIdle;
  return static_cast<std::uint8_t>(level - 1);
}

}  // namespace music
