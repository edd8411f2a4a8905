// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "hosts/video/picture_coder.h"

namespace hosts::video {

// Pictures that stand alone (PNG), coded several at once, each on an encoder
// of its own, as one encoder's slices alone would leave most threads
// waiting: a batch of one picture per encoder is drawn and coded while the
// machine makes the next batch. Two batches are all the pictures it holds.
class ParallelPictures final : public PictureCoder {
 public:
  // `encoders`: opened alike, so that their packets share the first one's
  // stream header.
  ParallelPictures(std::vector<CodecHandle> encoders, const DrawerFactory& drawers,
                   PacketWriter write);
  ~ParallelPictures() override;
  ParallelPictures(const ParallelPictures&) = delete;
  ParallelPictures& operator=(const ParallelPictures&) = delete;

  void Encode(MachinePicture picture) override;
  void Finish() override;

 private:
  // One encoder with what it draws into.
  struct Lane {
    CodecHandle encoder;
    std::unique_ptr<PictureDrawer> drawer;
    FrameHandle picture;
  };
  struct Batch {
    std::vector<MachinePicture> pictures;
    // What each lane gave back.
    std::vector<std::vector<PacketHandle>> packets;
    std::vector<std::future<void>> coding;
    std::size_t count = 0;
  };

  void Start(Batch& batch);
  void Complete(Batch& batch);
  void Write(AVPacket& packet);

  std::vector<Lane> lanes_;
  PacketWriter write_;
  Batch batches_[2];
  int filling_ = 0;
  // Durations of the pictures in coding, by time stamp.
  std::map<std::int64_t, std::int64_t> durations_;
};

}  // namespace hosts::video
