// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/machine/pc.h"

namespace platform {

void Pc::AwaitChange(PolledSource source) {
  switch (source) {
    case PolledSource::kTickWord:
      timeline_.AdvanceTo(pit_.NextTickAt());
      break;
    case PolledSource::kInputStatus:
      timeline_.AdvanceTo(vga_.NextStatusChange());
      break;
    case PolledSource::kDisplayEnable:
      timeline_.AdvanceTo(vga_.NextDisplayEnableChange());
      break;
    case PolledSource::kKeyboardRing:
      // Keys arrive with events of the timeline: the host's script, or the
      // window's input, which it reads at every frame.
      timeline_.AdvanceToNextEvent();
      break;
  }
}

}  // namespace platform
