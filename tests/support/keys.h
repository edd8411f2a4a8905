// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <initializer_list>

#include "platform/machine/machine.h"

namespace testsupport {

// Keys pressed and let go now, one after the other, as the keyboard sends
// them.
inline void Press(platform::Machine& machine, std::initializer_list<platform::ScanCode> keys) {
  for (const platform::ScanCode key : keys) {
    machine.EnterScanCode(key.Make());
    machine.EnterScanCode(key.Break());
  }
}

// Ctrl held over the Break key.
inline void PressCtrlBreak(platform::Machine& machine) {
  namespace keys = platform::keys;
  machine.EnterScanCode(keys::kLeftCtrl);
  Press(machine, {keys::kBreak});
  machine.EnterScanCode(keys::kLeftCtrl.Break());
}

}  // namespace testsupport
