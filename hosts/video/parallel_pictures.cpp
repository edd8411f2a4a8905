// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/parallel_pictures.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace hosts::video {
namespace {

void Check(int result, const char* what) {
  if (result < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

// Takes every packet `encoder` has ready.
void ReceivePackets(AVCodecContext& encoder, std::vector<PacketHandle>& into) {
  for (;;) {
    PacketHandle packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    const int received = avcodec_receive_packet(&encoder, packet.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    Check(received, "encoding failed");
    into.push_back(std::move(packet));
  }
}

}  // namespace

ParallelPictures::ParallelPictures(std::vector<CodecHandle> encoders, PacketWriter write)
    : encoders_(std::move(encoders)), write_(std::move(write)) {
  const AVCodecContext& first = *encoders_.front();
  for (const CodecHandle& encoder : encoders_) {
    if (encoder->extradata_size != first.extradata_size ||
        !std::equal(encoder->extradata, encoder->extradata + encoder->extradata_size,
                    first.extradata)) {
      throw std::runtime_error("the picture encoders disagree on their stream header");
    }
  }
  for (Batch& batch : batches_) {
    for (std::size_t i = 0; i < encoders_.size(); ++i) {
      FrameHandle picture(av_frame_alloc());
      if (!picture) throw std::bad_alloc();
      picture->format = first.pix_fmt;
      picture->width = first.width;
      picture->height = first.height;
      Check(av_frame_get_buffer(picture.get(), 0), "picture buffer");
      batch.pictures.push_back(std::move(picture));
    }
    batch.packets.resize(encoders_.size());
  }
}

ParallelPictures::~ParallelPictures() {
  // Coding still under way uses the batches; it ends before they go.
  for (Batch& batch : batches_) {
    for (std::future<void>& coding : batch.coding) {
      if (coding.valid()) coding.wait();
    }
  }
}

void ParallelPictures::Encode(FrameHandle& picture, std::int64_t duration) {
  Batch& batch = batches_[filling_];
  durations_[picture->pts] = duration;
  std::swap(batch.pictures[batch.count], picture);
  if (++batch.count < encoders_.size()) return;
  // The other batch was coded while this one was drawn: its packets go first.
  Complete(batches_[1 - filling_]);
  Start(batch);
  filling_ = 1 - filling_;
}

void ParallelPictures::Finish() {
  Complete(batches_[1 - filling_]);
  Start(batches_[filling_]);
  Complete(batches_[filling_]);
  for (const CodecHandle& encoder : encoders_) {
    Check(avcodec_send_frame(encoder.get(), nullptr), "encoding failed");
    std::vector<PacketHandle> rest;
    ReceivePackets(*encoder, rest);
    for (PacketHandle& packet : rest) Write(*packet);
  }
}

void ParallelPictures::Start(Batch& batch) {
  batch.coding.clear();
  for (std::size_t i = 0; i < batch.count; ++i) {
    batch.coding.push_back(std::async(std::launch::async, [this, &batch, i] {
      AVCodecContext& encoder = *encoders_[i];
      Check(avcodec_send_frame(&encoder, batch.pictures[i].get()), "encoding failed");
      ReceivePackets(encoder, batch.packets[i]);
    }));
  }
}

void ParallelPictures::Complete(Batch& batch) {
  for (std::future<void>& coding : batch.coding) coding.get();
  batch.coding.clear();
  for (std::vector<PacketHandle>& packets : batch.packets) {
    for (PacketHandle& packet : packets) Write(*packet);
    packets.clear();
  }
  batch.count = 0;
}

void ParallelPictures::Write(AVPacket& packet) {
  if (const auto found = durations_.find(packet.pts); found != durations_.end()) {
    packet.duration = found->second;
    durations_.erase(found);
  }
  write_(packet);
}

}  // namespace hosts::video
