// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/parallel_pictures.h"

#include <stdexcept>

#include "hosts/video/av_calls.h"

namespace hosts::video {

// Codes pictures in two alternating batches, one picture per lane. Encode fills one batch on the
// caller's thread while the other is coded by a task per lane. A full batch is started only after
// the other is completed, which keeps the packets in order and leaves each encoder to one task at
// a time. Finish must come last, as it writes the partial batch and drains the encoders.
ParallelPictures::ParallelPictures(std::vector<CodecHandle> encoders, const DrawerFactory& drawers,
                                   PacketWriter write)
    : write_(std::move(write)) {
  const std::vector<std::uint8_t> header = StreamHeader(*encoders.front());
  for (CodecHandle& encoder : encoders) {
    if (StreamHeader(*encoder) != header) {
      throw std::runtime_error("the picture encoders disagree on their stream header");
    }
    FrameHandle picture = PictureFor(*encoder);
    lanes_.push_back(Lane{std::move(encoder), drawers(), std::move(picture)});
  }
  for (Batch& batch : batches_) {
    batch.pictures.resize(lanes_.size());
    batch.packets.resize(lanes_.size());
  }
}

ParallelPictures::~ParallelPictures() {
  // Coding still under way uses the batches; it ends before they go.
  for (Batch& batch : batches_) {
    for (std::future<void>& coding : batch.coding) {
      // wait() rather than get(), so a task's exception cannot leave the destructor; a future
      // already collected is no longer valid.
      if (coding.valid()) coding.wait();
    }
  }
}

void ParallelPictures::Encode(MachinePicture picture) {
  Batch& batch = batches_[filling_];
  durations_[picture.pts] = picture.duration;
  batch.pictures[batch.count] = std::move(picture);
  // With 4 lanes, three calls only store their picture and the fourth goes on to start the batch.
  if (++batch.count < lanes_.size()) return;
  // The other batch was coded while this one was made: its packets go first.
  Complete(batches_[1 - filling_]);
  Start(batch);
  filling_ = 1 - filling_;
}

void ParallelPictures::Finish() {
  Complete(batches_[1 - filling_]);
  // The batch may be partly filled or empty; Start launches one task per stored picture, so none
  // for a count of 0.
  Start(batches_[filling_]);
  Complete(batches_[filling_]);
  for (const Lane& lane : lanes_) {
    std::vector<PacketHandle> rest;
    DrainEncoder(*lane.encoder, rest);
    for (PacketHandle& packet : rest) Write(*packet);
  }
}

void ParallelPictures::Start(Batch& batch) {
  batch.coding.clear();
  for (std::size_t i = 0; i < batch.count; ++i) {
    // Each task touches only lane i and packet list i, so the tasks need no lock between them.
    batch.coding.push_back(std::async(std::launch::async, [this, &batch, i] {
      Lane& lane = lanes_[i];
      const MachinePicture& picture = batch.pictures[i];
      // The encoder may still hold a reference to the last picture's buffers; this gives the frame
      // fresh ones in that case.
      CheckAv(av_frame_make_writable(lane.picture.get()), "picture buffer");
      lane.drawer->Draw(picture.frame, *lane.picture);
      lane.picture->pts = picture.pts;
      CheckAv(avcodec_send_frame(lane.encoder.get(), lane.picture.get()), "encoding failed");
      ReceivePackets(*lane.encoder, batch.packets[i]);
    }));
  }
}

void ParallelPictures::Complete(Batch& batch) {
  // get() rethrows a task's exception here, on the caller's thread.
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
