// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/time/time.h"

namespace platform {

// Where an access went: a port, or memory by segment and offset as the
// software addressed it.
struct AccessPlace {
  bool isPort;
  bool isRead;
  std::uint16_t segment;  // 0 for a port
  std::uint16_t offset;   // the port number for a port
  bool operator==(const AccessPlace&) const = default;
  // "port 3DAh", "0040:006Ch".
  std::string Name() const;
};

// Machine time moves only where the software waits. A loop that polls a port
// or a word of memory without stating its wait would read the same value for
// ever while time stands still, and the machine would hang with it; so a long
// run of accesses at one machine time ends the run (MachineStop) and names
// the place the loop reads most.
class PollWatchdog {
 public:
  // The intro's longest run of accesses at one machine time is 7,021: the
  // mode set with its colours, the picture's palette loaded, saved and
  // blacked out, and the first pass of the fade-in. A fade with no tick waits
  // at all makes 131,328. A 64 KiB block copy is one access.
  static constexpr std::uint32_t kStillAccessBound = 1'000'000;

  // Inline: it runs at every access.
  void Count(Nanos now, AccessPlace place) {
    if (now != standingAt_) {
      standingAt_ = now;
      stillAccesses_ = 0;
      return;
    }
    if (++stillAccesses_ > kTallyFrom) Tally(place);
  }

 private:
  // The second half of a run is tallied by place: a polling loop repeats, so
  // its tail shows what it polls.
  static constexpr std::uint32_t kTallyFrom = kStillAccessBound / 2;
  // More places than this in one loop are not tallied; the first ones are.
  static constexpr std::size_t kTalliedPlaces = 16;

  void Tally(AccessPlace place);
  [[noreturn]] void Stop() const;

  struct Tallied {
    AccessPlace place;
    std::uint32_t count;
  };

  Nanos standingAt_ = -1;
  std::uint32_t stillAccesses_ = 0;
  std::array<Tallied, kTalliedPlaces> tallied_{};
  std::size_t talliedPlaces_ = 0;
};

}  // namespace platform
