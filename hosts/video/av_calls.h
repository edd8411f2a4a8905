// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/video/av_handles.h"

namespace hosts::video {

// FFmpeg's error codes as exceptions: a negative `result` throws
// std::runtime_error saying `what` and the library's reason.
void CheckAv(int result, const std::string& what);

// Takes every packet `encoder` has ready.
void ReceivePackets(AVCodecContext& encoder, std::vector<PacketHandle>& into);
// Tells `encoder` no more pictures come and takes all it still holds.
void DrainEncoder(AVCodecContext& encoder, std::vector<PacketHandle>& into);

// The configuration an encoder's packets need (for H.264 in MP4, the sequence
// and picture parameters): encoders whose packets share one stream must
// give the same.
std::vector<std::uint8_t> StreamHeader(const AVCodecContext& encoder);

// A picture with buffers of its own in `encoder`'s size and pixel format.
FrameHandle PictureFor(const AVCodecContext& encoder);

}  // namespace hosts::video
