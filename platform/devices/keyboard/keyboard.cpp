// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/keyboard/keyboard.h"

namespace platform {

void Keyboard::Send(ScanCode code) {
  // The handler takes each byte before the next comes, as the controller
  // holds one byte until the PC has read it.
  if (code.extended) SendByte(ScanCode::kExtendedPrefix);
  SendByte(code.code);
}

void Keyboard::SendAt(Nanos at, ScanCode code) {
  timeline_.Schedule(at, [this, code](Nanos) { Send(code); });
}

void Keyboard::SendByte(std::uint8_t byte) {
  data_ = byte;
  if (interrupt_) interrupt_();
}

}  // namespace platform
