// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "platform/devices/opl/opl_chip.h"
#include "platform/time/time.h"

namespace platform::opl {

// A register write as the chip sees it: the index last written to 388h and the
// value written to 389h.
struct RegisterWrite {
  std::uint8_t reg;
  std::uint8_t value;
  Nanos at;
  friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
};

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  Nanos at;
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

// A chip that keeps every port write with its machine time and makes silence.
// Its status port reads as an OPL2 with both timers idle.
class RecordingChip final : public OplChip {
 public:
  void WritePort(std::uint16_t port, std::uint8_t value, Nanos at) override;
  std::uint8_t ReadPort(std::uint16_t port, Nanos at) override;
  void RenderSamples(std::int64_t end, std::vector<std::int16_t>& out) override;

  const std::vector<PortWrite>& PortWrites() const { return portWrites_; }
  const std::vector<RegisterWrite>& RegisterWrites() const { return registerWrites_; }
  // The last value written to each register, 0 for those never written.
  std::uint8_t Register(std::uint8_t reg) const { return registers_[reg]; }
  void Clear();

 private:
  std::uint8_t index_ = 0;
  std::int64_t samplesRendered_ = 0;
  std::vector<PortWrite> portWrites_;
  std::vector<RegisterWrite> registerWrites_;
  std::uint8_t registers_[256] = {};
};

}  // namespace platform::opl
