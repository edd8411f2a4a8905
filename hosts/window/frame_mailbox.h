// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/devices/vga/frame.h"

namespace hosts::sdl {

// Hands the newest frame from the machine's thread to the thread that shows
// it. The machine never waits for the display: a frame the display had no
// time for is replaced by the next one, and only counted. Both sides swap
// buffers with the mailbox: a frame is never copied, and after the first
// frames nothing is allocated.
class FrameMailbox {
 public:
  // The machine's side: leaves `frame`, in place of one not taken, and gives
  // back in it the buffers of one the display is done with (or of the one
  // replaced), for the next frame to be captured into.
  void Post(platform::VideoFrame& frame);
  // The machine's side, when the run has ended: a Take waiting now or later
  // returns false, once the last frame posted has been taken.
  void Close();

  // The display's side: waits for a frame newer than the one taken last and
  // swaps it into `frame`; false once the mailbox is closed and holds none,
  // so that the run's last picture is shown too.
  bool Take(platform::VideoFrame& frame);
  // Frames replaced before they were taken.
  std::uint64_t Dropped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  platform::VideoFrame newest_;
  bool fresh_ = false;
  bool closed_ = false;
  std::uint64_t dropped_ = 0;
};

}  // namespace hosts::sdl
