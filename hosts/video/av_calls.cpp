// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/av_calls.h"

#include <new>
#include <stdexcept>

namespace hosts::video {

// Puts FFmpeg's encoder calls behind exceptions and owning handles. Packets are collected with
// ReceivePackets after a picture is sent; DrainEncoder ends the stream and collects the rest the
// same way.
void CheckAv(int result, const std::string& what) {
  if (result >= 0) return;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, text, sizeof text);
  throw std::runtime_error(what + ": " + text);
}

void ReceivePackets(AVCodecContext& encoder, std::vector<PacketHandle>& into) {
  for (;;) {
    PacketHandle packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    const int received = avcodec_receive_packet(&encoder, packet.get());
    // Both codes are negative, so they are tested before CheckAv, which would throw on them.
    // EAGAIN means the encoder needs another picture first, EOF that it is fully drained.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    CheckAv(received, "encoding failed");
    into.push_back(std::move(packet));
  }
}

void DrainEncoder(AVCodecContext& encoder, std::vector<PacketHandle>& into) {
  // A null frame switches the encoder to draining, after which it accepts no further pictures.
  CheckAv(avcodec_send_frame(&encoder, nullptr), "encoding failed");
  ReceivePackets(encoder, into);
}

std::vector<std::uint8_t> StreamHeader(const AVCodecContext& encoder) {
  if (encoder.extradata == nullptr) return {};
  return {encoder.extradata, encoder.extradata + encoder.extradata_size};
}

FrameHandle PictureFor(const AVCodecContext& encoder) {
  FrameHandle picture(av_frame_alloc());
  if (!picture) throw std::bad_alloc();
  picture->format = encoder.pix_fmt;
  picture->width = encoder.width;
  picture->height = encoder.height;
  // The buffers are sized from the three fields above, so those must be set first.
  CheckAv(av_frame_get_buffer(picture.get(), 0), "picture buffer");
  return picture;
}

}  // namespace hosts::video
