#include "platform/devices/keyboard/keyboard.h"

namespace platform {

void Keyboard::PressAt(Nanos at, Keystroke key) {
  timeline_.Schedule(at, [this, key](Nanos) { Press(key); });
}

}  // namespace platform
