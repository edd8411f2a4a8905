// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>

#include "platform/devices/opl/opl_chip.h"
#include "platform/devices/port_device.h"
#include "platform/devices/ports.h"
#include "platform/time/timeline.h"

namespace platform {

// Where the FM chip sits on the sound card, at ports 388h and 389h. The host
// puts a chip in; with none, the ports read as nothing answered them.
class OplSocket final : public PortDevice {
 public:
  explicit OplSocket(Timeline& timeline) : timeline_(timeline) {}

  void Insert(OplChip* chip) { chip_ = chip; }

  std::span<const PortRange> Ports() const override { return kPorts; }
  std::uint8_t In(std::uint16_t port) override {
    return chip_ ? chip_->ReadPort(port, timeline_.Now()) : 0xFF;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (chip_) chip_->WritePort(port, value, timeline_.Now());
  }

 private:
  static constexpr std::array<PortRange, 1> kPorts{{{ports::kOplIndex, ports::kOplData}}};

  Timeline& timeline_;
  OplChip* chip_ = nullptr;
};

}  // namespace platform
