#pragma once

#include <cstdint>
#include <functional>

#include "platform/devices/keyboard/scan_code.h"
#include "platform/time/timeline.h"

namespace platform {

// The keyboard and its controller: the host's keys come in as make and break
// codes, now or at a machine time, and every byte of them (E0h, then the
// code) is put in the controller's output port (60h) and raises the keyboard
// interrupt, whose handler reads it from there.
class Keyboard {
 public:
  explicit Keyboard(Timeline& timeline) : timeline_(timeline) {}

  // The handler of interrupt 09h (IRQ 1).
  void Connect(std::function<void()> interrupt) { interrupt_ = std::move(interrupt); }

  void Send(ScanCode code);
  void SendAt(Nanos at, ScanCode code);

  // Port 60h: the byte the keyboard sent last.
  std::uint8_t Data() const { return data_; }

 private:
  void SendByte(std::uint8_t byte);

  Timeline& timeline_;
  std::function<void()> interrupt_;
  std::uint8_t data_ = 0;
};

}  // namespace platform
