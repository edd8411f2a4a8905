// SPDX-License-Identifier: GPL-2.0-or-later
#include "music/music_calls.h"

#include "music/hsc_module.h"

namespace music {
namespace {

constexpr std::uint32_t kLargestModuleBytes = 0xFFFF;

}  // namespace

// player_ keeps a reference to playerPlatform_, so the platform member has to be declared before
// it: it is then built first and destroyed last.
MusicCalls::MusicCalls(platform::Pc& pc) : pc_(pc), playerPlatform_(pc), player_(playerPlatform_) {}

void MusicCalls::LoadMusicModule(MusicModule& module) {
  platform::Runtime& runtime = pc_.runtime();
  std::optional<platform::FileHandle> file = runtime.Reset(module.FileName);
  if (!file) {
    module.Loaded = false;
    return;
  }
  const std::uint32_t size = runtime.FileSize(*file);
  // The test uses the full 32-bit size, before the narrowing below: 65,536 would otherwise turn
  // into 0. The lower limit is 1,587 + 1,152 = 2,739 bytes.
  if (size > kLargestModuleBytes || size < hsc::kSmallestPlayableSize) {
    // Refused as if it could not be opened: it must never reach the player.
    runtime.Close(*file);
    module.Loaded = false;
    return;
  }
  module.Size = static_cast<std::uint16_t>(size);
  module.Data = runtime.GetMem(module.Size);
  runtime.BlockRead(*file, module.Data, module.Size);
  module.Loaded = true;
  runtime.Close(*file);
}

void MusicCalls::FreeMusicModule(MusicModule& module) {
  module.Loaded = false;
  // The block is returned with the size it was allocated with, so Size may be cleared only
  // afterwards.
  pc_.runtime().FreeMem(module.Data, module.Size);
  module.Size = 0;
}

void MusicCalls::StartMusic(std::span<const std::uint8_t> module, bool polled, bool exclusiveTick) {
  // The flag is turned round: an exclusive tick means that the player does not call the hook it
  // replaced.
  player_.Start(module, polled, !exclusiveTick);
}

void MusicCalls::StopMusic() { player_.Stop(); }

void MusicCalls::FadeMusic() { player_.Fade(); }

void MusicCalls::ReadPlayerStatus(PlayerStatusBlock& status) const { player_.GetStatus(status); }

}  // namespace music
