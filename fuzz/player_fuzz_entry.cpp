// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/player_fuzz_entry.h"

#include <algorithm>
#include <cstddef>

#include "music/hsc_module.h"
#include "music/music_player.h"
#include "music/pc_player_platform.h"
#include "platform/devices/opl/opl2_chip.h"
#include "platform/machine/machine.h"

namespace fuzz {
namespace {

// Plays one input on a freshly built machine and returns the first broken rule as text, or an
// empty string. The virtual clock moves one timer tick at a time, and the status block is checked
// after each tick. The tick count of a hook installed beforehand, the fade step and the state
// after Stop are compared at the end.
constexpr int kTicks = 300;

std::string CheckStatus(const music::PlayerStatusBlock& status, int patterns) {
  if (status.Playing != music::kPlayingFlag) return "Playing is not 255 while playing";
  for (std::size_t c = 0; c < music::kFmChannels; ++c) {
    const int level = status.EqualizerLevels[c];
    if (level > 15 && level != music::kLevelIdle) return "a level outside 0..15 and 255";
    if (status.NoteStarted[c] != 0 && status.NoteStarted[c] != music::kNoteStartedFlag) {
      return "NoteStarted is neither 0 nor 255";
    }
    if (status.NoteStarted[c] == music::kNoteStartedFlag && level > 15) {
      return "a note started without a level";
    }
    if (status.Instrument[c] >= music::hsc::kInstrumentCount) return "an instrument above 127";
    if (status.LastNote[c] > 96) return "a last note above 96";
  }
  if (status.Row >= music::hsc::kRows) return "a row beyond 63";
  if (status.OrderPosition >= music::hsc::kOrderPositions) return "an order position beyond 49";
  // With no whole pattern in the input, patterns is 0 and the limit becomes 1, so pattern number 0
  // still passes.
  if (status.PatternNumber >= std::max(1, patterns)) return "a pattern the module lacks";
  return {};
}

}  // namespace

std::string PlayFuzzInput(std::span<const std::uint8_t> input) {
  platform::VirtualClock clock;
  platform::Machine machine(clock, platform::MachineConfig{});
  platform::opl::Opl2Chip chip;
  machine.AttachChip(&chip);
  int otherTicks = 0;
  // This has to be in place before Start, so that the player finds an earlier hook to pass ticks
  // to and to hand back.
  machine.pc().ExchangeUserTickHook([&otherTicks] { ++otherTicks; });

  // The control byte stays part of the module too. For example 0xFF passes ticks on and fades at
  // tick 1 + 127 = 128.
  const std::uint8_t control = input.empty() ? 0 : input.back();
  const bool passOnTicks = (control & 1) != 0;
  const int fadeTick = 1 + (control >> 1);
  const int patterns = music::hsc::PatternCountForSize(input.size());

  music::PcPlayerPlatform playerPlatform(machine.pc());
  music::MusicPlayer player(playerPlatform);
  player.Start(input, false, passOnTicks);
  music::PlayerStatusBlock status{};
  for (int tick = 1; tick <= kTicks; ++tick) {
    machine.AdvanceTo(platform::PitTickTime(tick));
    if (tick == fadeTick) player.Fade();
    player.GetStatus(status);
    if (std::string failure = CheckStatus(status, patterns); !failure.empty()) {
      return "tick " + std::to_string(tick) + ": " + failure;
    }
  }
  if (otherTicks != (passOnTicks ? kTicks : 0))
    return "the earlier hook ran the wrong number of times";
  // The fade tick is at most 128, so at least 172 ticks follow it and the expected step is 63, the
  // cap.
  if (player.FadeStep() != std::min(63, kTicks - fadeTick))
    return "the fade is not where it should be";

  player.Stop();
  player.GetStatus(status);
  if (status.Playing != 0) return "Playing is not 0 after Stop";
  for (const std::uint8_t level : status.EqualizerLevels) {
    if (level != music::kLevelIdle) return "a level is not idle after Stop";
  }
  machine.AdvanceTo(platform::PitTickTime(kTicks + 1));
  // One more tick after Stop must reach the earlier hook directly: the count becomes 301 with
  // passing on, and 1 without.
  if (otherTicks != (passOnTicks ? kTicks + 1 : 1)) return "Stop did not hand the tick back";
  return {};
}

}  // namespace fuzz
