/*
 * Passes the player's port writes and its exchanges of the timer tick hook on to the emulated
 * machine, which is held by reference and must outlive this object.
 */
#pragma once

#include <cstdint>
#include <utility>

#include "music/player_platform.h"
#include "platform/machine/machine.h"

namespace music {

// The player's view of the emulated PC.
class MachinePlayerPlatform final : public PlayerPlatform {
 public:
  explicit MachinePlayerPlatform(platform::Machine& machine) : machine_(machine) {}

  void Out(std::uint16_t port, std::uint8_t value) override { machine_.Out(port, value); }
  TickHook ExchangeUserTickHook(TickHook hook) override {
    return machine_.ExchangeUserTickHook(std::move(hook));
  }

 private:
  platform::Machine& machine_;
};

}  // namespace music
