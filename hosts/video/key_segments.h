// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "hosts/video/picture_coder.h"

namespace hosts::video {

// A stream whose pictures refer to each other (H.264) coded as segments that
// begin with a key picture, several segments at once, each by an encoder of
// its own on a thread of its own: one x264 keeps only four or five cores
// busy on these pictures whatever its thread count, and segments apart from
// each other need nothing from each other. The packets go to the writer
// segment after segment, the decoding times made to rise across the joins.
// The pictures wait as the machine's frames, not as the file's pictures, so the segments
// at work hold little memory beside their encoders.
class KeySegments final : public PictureCoder {
 public:
  using EncoderOpener = std::function<CodecHandle()>;
  struct Shape {
    int picturesPerSegment = 0;
    int segmentsAtOnce = 0;
    // Pictures from before a segment that its encoder codes first and
    // drops, so that its rate control starts where the last one's stood
    // rather than from nothing (a fresh encoder's first key picture is
    // coded coarser than a running one's).
    int warmUpPictures = 0;
  };
  // `first` codes the first segment and gives the stream's header; `open`
  // opens the encoder of each later one, alike (a different header throws).
  KeySegments(CodecHandle first, EncoderOpener open, DrawerFactory drawers, Shape shape,
              PacketWriter write);
  ~KeySegments() override;
  KeySegments(const KeySegments&) = delete;
  KeySegments& operator=(const KeySegments&) = delete;

  void Encode(MachinePicture picture) override;
  void Finish() override;

 private:
  struct Segment;

  void StartSegment();
  // On the segment's own thread: its pictures drawn and coded.
  void Code(Segment& segment, CodecHandle encoder) const;
  void WriteOldest();

  CodecHandle first_;
  EncoderOpener open_;
  DrawerFactory drawers_;
  Shape shape_;
  PacketWriter write_;
  std::vector<std::uint8_t> header_;
  // In showing order; the front one is written next.
  std::deque<std::unique_ptr<Segment>> segments_;
  // The last pictures given, for the next segment's warm-up.
  std::deque<MachinePicture> recent_;
  // The decoding time of the last packet written.
  std::optional<std::int64_t> lastDecodingTime_;
};

}  // namespace hosts::video
