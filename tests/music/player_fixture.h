// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "music/music_player.h"
#include "music/pc_player_platform.h"
#include "platform/devices/opl/recording_chip.h"
#include "platform/machine/machine.h"

namespace music::testing {

// "RR=VV RR=VV ...": register writes in the order they were made.
inline std::string WritesText(const std::vector<platform::opl::RegisterWrite>& writes) {
  std::string text;
  for (const auto& w : writes) {
    char item[8];
    std::snprintf(item, sizeof item, "%02X=%02X", w.reg, w.value);
    if (!text.empty()) text += ' ';
    text += item;
  }
  return text;
}

// A fresh machine on the virtual clock with a chip that records what reaches
// its ports, and a player on it.
class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() : machine(clock, platform::MachineConfig{}) { machine.AttachChip(&chip); }

  void Start(std::vector<std::uint8_t> bytes, bool passOnTicks = false) {
    module = std::move(bytes);
    player.Start(module, false, passOnTicks);
    startWrites = TakeWrites();
  }
  // Runs the machine to the next timer tick; the writes that tick made.
  std::string NextTick() {
    ++ticks;
    machine.AdvanceTo(platform::PitTickTime(ticks));
    return TakeWrites();
  }
  std::string TakeWrites() {
    std::string text = WritesText(chip.RegisterWrites());
    chip.Clear();
    return text;
  }
  PlayerStatusBlock Status() const {
    PlayerStatusBlock status;
    player.GetStatus(status);
    return status;
  }

  platform::VirtualClock clock;
  platform::Machine machine;
  platform::opl::RecordingChip chip;
  PcPlayerPlatform playerPlatform{machine.pc()};
  MusicPlayer player{playerPlatform};
  std::vector<std::uint8_t> module;
  std::string startWrites;
  std::int64_t ticks = 0;
};

}  // namespace music::testing
