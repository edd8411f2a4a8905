// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <mutex>
#include <vector>

#include "platform/devices/keyboard/scan_code.h"

namespace hosts::sdl {

// What the window's thread takes from the window system for the machine: the
// keys' make and break codes, and the window's close.
struct WindowInput {
  enum class Kind { kScanCode, kClose };
  Kind kind = Kind::kScanCode;
  platform::ScanCode code{};
};

// From the window's thread to the machine's, which takes what came with each
// frame, as the window system's events were looked at once a frame before.
class WindowInputQueue {
 public:
  void Push(const WindowInput& input) {
    const std::lock_guard lock(mutex_);
    pending_.push_back(input);
  }
  // Swaps what came since the last call into `inputs` (cleared first).
  void TakeAll(std::vector<WindowInput>& inputs) {
    inputs.clear();
    const std::lock_guard lock(mutex_);
    std::swap(pending_, inputs);
  }

 private:
  std::mutex mutex_;
  std::vector<WindowInput> pending_;
};

}  // namespace hosts::sdl
