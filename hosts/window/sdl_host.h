// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "hosts/base/host.h"
#include "hosts/base/options.h"

namespace hosts {

// The window, the keyboard and the sound on the real clock. Returns nullptr
// after one line on standard error when there is no display to open a window
// on, or the window cannot be drawn into.
std::unique_ptr<Host> MakeSdlHost(const Options& options);

}  // namespace hosts
