#pragma once

#include <cstdint>
#include <functional>

#include "platform/time/timeline.h"

namespace platform {

// A key as the BIOS keeps it: scan code and character code.
struct Keystroke {
  std::uint8_t scanCode = 0;
  std::uint8_t character = 0;
  std::uint16_t Word() const { return static_cast<std::uint16_t>(scanCode << 8 | character); }
};

// The keyboard and its controller. The hosts press keys already translated to
// what the BIOS's interrupt 09h handler makes of them, a keystroke or a
// Ctrl-Break, and the handler gets them at the machine time of the press.
class Keyboard {
 public:
  struct Handler {
    std::function<void(Keystroke)> keystroke;
    std::function<void()> ctrlBreak;
  };

  explicit Keyboard(Timeline& timeline) : timeline_(timeline) {}

  void Connect(Handler handler) { handler_ = std::move(handler); }
  void Press(Keystroke key) { handler_.keystroke(key); }
  void PressAt(Nanos at, Keystroke key);
  void PressCtrlBreak() { handler_.ctrlBreak(); }

 private:
  Timeline& timeline_;
  Handler handler_;
};

}  // namespace platform
