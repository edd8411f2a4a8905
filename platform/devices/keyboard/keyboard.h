// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/devices/keyboard/scan_code.h"
#include "platform/devices/port_device.h"
#include "platform/devices/ports.h"
#include "platform/time/timeline.h"

namespace platform {

// The keyboard and its controller: the host's keys come in as make and break
// codes, now or at a machine time, and every byte of them (E0h, then the
// code) is put in the controller's output port (60h) and raises the keyboard
// interrupt, whose handler reads it from there. A program may read the port
// too; what is written to it (commands to the keyboard) goes nowhere here.
class Keyboard final : public PortDevice {
 public:
  explicit Keyboard(Timeline& timeline) : timeline_(timeline) {}

  // The handler of interrupt 09h (IRQ 1).
  void Connect(std::function<void()> interrupt) { interrupt_ = std::move(interrupt); }

  void Send(ScanCode code);
  void SendAt(Nanos at, ScanCode code);

  // Port 60h: the byte the keyboard sent last.
  std::uint8_t Data() const { return data_; }

  std::span<const PortRange> Ports() const override { return kPorts; }
  std::uint8_t In(std::uint16_t) override { return data_; }
  void Out(std::uint16_t, std::uint8_t) override {}

 private:
  static constexpr std::array<PortRange, 1> kPorts{{{ports::kKeyboardData, ports::kKeyboardData}}};

  void SendByte(std::uint8_t byte);

  Timeline& timeline_;
  std::function<void()> interrupt_;
  std::uint8_t data_ = 0;
};

}  // namespace platform
