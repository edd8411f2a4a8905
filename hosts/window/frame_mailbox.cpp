// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/frame_mailbox.h"

#include <utility>

namespace hosts::sdl {

// Post and Take swap buffers under one mutex, with fresh_ marking a frame not yet taken; Post and
// Close notify after unlocking, so the woken Take need not wait for their lock.
void FrameMailbox::Post(platform::VideoFrame& frame) {
  {
    const std::lock_guard lock(mutex_);
    if (fresh_) ++dropped_;
    std::swap(newest_, frame);
    fresh_ = true;
  }
  posted_.notify_one();
}

void FrameMailbox::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  posted_.notify_one();
}

bool FrameMailbox::Take(platform::VideoFrame& frame) {
  std::unique_lock lock(mutex_);
  posted_.wait(lock, [this] { return fresh_ || closed_; });
  // Tests fresh_, not closed_, so a frame posted before Close is still delivered.
  if (!fresh_) return false;
  std::swap(newest_, frame);
  fresh_ = false;
  return true;
}

std::uint64_t FrameMailbox::Dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace hosts::sdl
