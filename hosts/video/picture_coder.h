// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "hosts/video/av_handles.h"
#include "platform/devices/vga/frame.h"

namespace hosts::video {

// A frame of the machine as a coder keeps it until it is drawn: the video
// memory and registers it shows (a few kilobytes in text mode, 64 in mode
// 13h), where the file's picture would be megabytes, so a coder can hold
// seconds of them.
struct MachinePicture {
  platform::VideoFrame frame;
  std::int64_t pts = 0;       // the encoders' time base (microseconds)
  std::int64_t duration = 0;  // until the next picture
};

// Draws frames of the machine as the file's pictures. Drawing keeps scratch
// of its own, so every thread that draws has a drawer of its own.
class PictureDrawer {
 public:
  virtual ~PictureDrawer() = default;
  virtual void Draw(const platform::VideoFrame& frame, AVFrame& out) = 0;
};
using DrawerFactory = std::function<std::unique_ptr<PictureDrawer>()>;

// Draws and codes pictures beside the machine and hands their packets, in
// coding order, to the writer on the caller's thread.
class PictureCoder {
 public:
  using PacketWriter = std::function<void(AVPacket&)>;
  virtual ~PictureCoder() = default;
  // The next picture in showing order.
  virtual void Encode(MachinePicture picture) = 0;
  // Codes and writes what is left; throws what an encoder or the writer threw.
  virtual void Finish() = 0;
};

}  // namespace hosts::video
