// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <vector>

#include "hosts/video/av_handles.h"

namespace hosts::video {

// Codes pictures that stand alone (FFV1: every picture a key frame) on
// several encoders at once, a batch of one picture per encoder while the
// machine draws the next batch, and hands the packets on in picture order.
// One encoder's slices alone leave most of its threads waiting.
class ParallelPictures {
 public:
  using PacketWriter = std::function<void(AVPacket&)>;
  // `encoders`: opened alike, so that their packets share the first one's
  // stream header.
  ParallelPictures(std::vector<CodecHandle> encoders, PacketWriter write);
  ~ParallelPictures();
  ParallelPictures(const ParallelPictures&) = delete;
  ParallelPictures& operator=(const ParallelPictures&) = delete;

  // Takes `picture`, which is given a free buffer of the same kind in its
  // place, lasting `duration` in the encoders' time base.
  void Encode(FrameHandle& picture, std::int64_t duration);
  // Codes and writes what is left; throws what an encoder or the writer threw.
  void Finish();

 private:
  struct Batch {
    std::vector<FrameHandle> pictures;
    std::vector<std::int64_t> durations;
    std::vector<PacketHandle> packets;
    std::vector<std::future<void>> coding;
    std::size_t count = 0;
  };

  void Start(Batch& batch);
  void Complete(Batch& batch);

  std::vector<CodecHandle> encoders_;
  PacketWriter write_;
  Batch batches_[2];
  int filling_ = 0;
};

}  // namespace hosts::video
