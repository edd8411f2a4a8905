// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <utility>

#include "music/player_platform.h"
#include "platform/machine/pc.h"

namespace music {

// The player's view of the emulated PC.
class PcPlayerPlatform final : public PlayerPlatform {
 public:
  explicit PcPlayerPlatform(platform::Pc& pc) : pc_(pc) {}

  void Out(std::uint16_t port, std::uint8_t value) override { pc_.Out(port, value); }
  TickHook ExchangeUserTickHook(TickHook hook) override {
    return pc_.ExchangeUserTickHook(std::move(hook));
  }

 private:
  platform::Pc& pc_;
};

}  // namespace music
