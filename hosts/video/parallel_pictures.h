// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <vector>

#include "hosts/video/av_handles.h"

namespace hosts::video {

// Codes pictures beside the machine: a batch of one picture per encoder is
// coded while the machine draws the next batch, and the packets go to the
// writer on the caller's thread, in coding order. Pictures that stand alone
// (PNG) go to several encoders at once, as one encoder's slices alone would
// leave most threads waiting; a stream that refers between pictures (H.264)
// goes to one encoder with threads of its own, whose feeding then no longer
// holds up the drawing. Two batches are all the pictures it holds.
class ParallelPictures {
 public:
  using PacketWriter = std::function<void(AVPacket&)>;
  // `encoders`: opened alike, so that their packets share the first one's
  // stream header.
  ParallelPictures(std::vector<CodecHandle> encoders, PacketWriter write);
  ~ParallelPictures();
  ParallelPictures(const ParallelPictures&) = delete;
  ParallelPictures& operator=(const ParallelPictures&) = delete;

  // Takes `picture` (its pts set), which is given a free buffer of the same
  // kind in its place, lasting `duration` in the encoders' time base.
  void Encode(FrameHandle& picture, std::int64_t duration);
  // Codes and writes what is left; throws what an encoder or the writer threw.
  void Finish();

 private:
  struct Batch {
    std::vector<FrameHandle> pictures;
    // What each encoder gave back (an encoder that looks ahead gives none at
    // first, and the rest at the end).
    std::vector<std::vector<PacketHandle>> packets;
    std::vector<std::future<void>> coding;
    std::size_t count = 0;
  };

  void Start(Batch& batch);
  void Complete(Batch& batch);
  void Write(AVPacket& packet);

  std::vector<CodecHandle> encoders_;
  PacketWriter write_;
  Batch batches_[2];
  int filling_ = 0;
  // Durations of the pictures in coding, by time stamp: an encoder that
  // reorders gives its packets in another order.
  std::map<std::int64_t, std::int64_t> durations_;
};

}  // namespace hosts::video
