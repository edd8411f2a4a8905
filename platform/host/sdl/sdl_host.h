#pragma once

#include <memory>

#include "platform/host/host.h"
#include "platform/host/options.h"

namespace platform::host {

// The window, the keyboard and the sound on the real clock. Returns nullptr
// after one line on standard error when there is no display to open a window
// on, or the window cannot be drawn into.
std::unique_ptr<Host> MakeSdlHost(const Options& options);

}  // namespace platform::host
