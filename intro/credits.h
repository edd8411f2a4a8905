// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

#include "music/music_calls.h"
#include "platform/machine/pc.h"
#include "screen/screen_utilities.h"

namespace intro {

// The author's handle; its fifth letter, the only lower-case one, is always
// shown in light grey.
inline constexpr std::string_view kHandle = "ZELMoRUK";

// The ending: fade out, text mode, the credits typed and slid along row 2
// while the screen bobs by scan lines, the music faded and stopped.
class Credits {
 public:
  Credits(platform::Pc& pc, screen::ScreenUtilities& screen, music::MusicCalls& music,
          music::MusicModule& module);

  // Ends the process with exit code 0.
  [[noreturn]] void RunCredits();
  void TypeLetter(char letter);

 private:
  void ScrollStep(std::uint16_t k);
  void SetPresetRowScan(std::uint8_t value);

  platform::Pc& pc_;
  screen::ScreenUtilities& screen_;
  music::MusicCalls& music_;
  music::MusicModule& module_;
};

}  // namespace intro
