// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "music/music_player.h"
#include "music/pc_player_platform.h"
#include "music/player_status.h"
#include "platform/machine/pc.h"

namespace music {

// A module file read into a heap block of the run time.
struct MusicModule {
  std::uint8_t* Data = nullptr;  // kept after a free
  std::uint16_t Size = 0;
  std::string FileName;
  bool Loaded = false;
};

// The program's side of the music: loading and freeing a module file, and the
// calls into the one player.
class MusicCalls {
 public:
  explicit MusicCalls(platform::Pc& pc);

  // Reads FileName whole into a new heap block. A file that cannot be opened,
  // or that cannot be a playable module (no whole pattern in it, or too long
  // for a 16-bit size), leaves Loaded false and Data and Size as they were,
  // silently. Failures after that end the process with their error number.
  void LoadMusicModule(MusicModule& module);
  // Gives Size bytes back to the heap and clears Loaded and Size, Data kept.
  void FreeMusicModule(MusicModule& module);

  void StartMusic(std::span<const std::uint8_t> module, bool polled, bool exclusiveTick);
  void StopMusic();
  void FadeMusic();
  void ReadPlayerStatus(PlayerStatusBlock& status) const;

  MusicPlayer& player() { return player_; }

 private:
  platform::Pc& pc_;
  PcPlayerPlatform playerPlatform_;
  MusicPlayer player_;
};

}  // namespace music
