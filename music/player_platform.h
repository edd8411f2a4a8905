// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace music {

// What the player needs of the PC: the chip's two ports and the user
// timer-tick hook. Nothing else of the machine reaches it, so the player can
// run on a machine of any shape, or on a stand-in.
class PlayerPlatform {
 public:
  using TickHook = std::function<void()>;

  virtual ~PlayerPlatform() = default;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
  // Installs `hook` to run on every timer tick and returns the one it replaces.
  virtual TickHook ExchangeUserTickHook(TickHook hook) = 0;
};

}  // namespace music
