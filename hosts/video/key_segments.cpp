// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/key_segments.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "hosts/video/av_calls.h"

namespace hosts::video {

// One segment's pictures on their way to its encoder, and what came out.
struct KeySegments::Segment {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<MachinePicture> waiting;
  bool complete = false;   // every picture of the segment has been given
  bool abandoned = false;  // the recording is given up: stop at once
  int given = 0;           // the caller's count, warm-up not counted
  int warmUp = 0;          // the first pictures waiting are the warm-up
  // The coding thread's until `coding` is ready, then the writer's.
  std::vector<PacketHandle> packets;
  std::future<void> coding;

  void Raise(bool Segment::*flag) {
    {
      const std::lock_guard lock(mutex);
      this->*flag = true;
    }
    arrived.notify_one();
  }
};

KeySegments::KeySegments(CodecHandle first, EncoderOpener open, DrawerFactory drawers, Shape shape,
                         PacketWriter write)
    : first_(std::move(first)),
      open_(std::move(open)),
      drawers_(std::move(drawers)),
      shape_(shape),
      write_(std::move(write)),
      header_(StreamHeader(*first_)) {
  if (shape_.picturesPerSegment < 1 || shape_.segmentsAtOnce < 1 || shape_.warmUpPictures < 0) {
    throw std::invalid_argument(
        "segments need a picture or more, one or more at once, and no negative warm-up");
  }
  // Each segment's encoder makes and frees a hundred megabytes and more of
  // picture buffers. After the first such buffer is freed, glibc would serve
  // buffers that size from its heaps, which keep what the next encoders
  // leave between them (some 100 MB more at the peak); at its usual fixed
  // threshold they are mapped for themselves and given back when freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

KeySegments::~KeySegments() {
  for (const std::unique_ptr<Segment>& segment : segments_) segment->Raise(&Segment::abandoned);
  for (const std::unique_ptr<Segment>& segment : segments_) {
    if (segment->coding.valid()) segment->coding.wait();
  }
}

void KeySegments::Encode(MachinePicture picture) {
  // What is coded goes to the file at once: it holds no memory here, and a
  // file that cannot be written stops the run soon.
  while (!segments_.empty() &&
         segments_.front()->coding.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    WriteOldest();
  }
  if (segments_.empty() || segments_.back()->given == shape_.picturesPerSegment) StartSegment();
  Segment& segment = *segments_.back();
  if (shape_.warmUpPictures > 0) {
    recent_.push_back(picture);
    if (recent_.size() > static_cast<std::size_t>(shape_.warmUpPictures)) recent_.pop_front();
  }
  {
    const std::lock_guard lock(segment.mutex);
    segment.waiting.push_back(std::move(picture));
  }
  segment.arrived.notify_one();
  ++segment.given;
}

void KeySegments::Finish() {
  if (!segments_.empty()) segments_.back()->Raise(&Segment::complete);
  while (!segments_.empty()) WriteOldest();
}

void KeySegments::StartSegment() {
  if (!segments_.empty()) segments_.back()->Raise(&Segment::complete);
  while (segments_.size() >= static_cast<std::size_t>(shape_.segmentsAtOnce)) WriteOldest();
  auto segment = std::make_unique<Segment>();
  segment->waiting.assign(recent_.begin(), recent_.end());
  segment->warmUp = static_cast<int>(recent_.size());
  segment->coding =
      std::async(std::launch::async, [this, &s = *segment, encoder = std::move(first_)]() mutable {
        Code(s, std::move(encoder));
      });
  segments_.push_back(std::move(segment));
}

void KeySegments::Code(Segment& segment, CodecHandle encoder) const {
  if (!encoder) {
    encoder = open_();
    if (StreamHeader(*encoder) != header_) {
      throw std::runtime_error("the picture encoders disagree on their stream header");
    }
  }
  const std::unique_ptr<PictureDrawer> drawer = drawers_();
  const FrameHandle frame = PictureFor(*encoder);
  // The encoder gives its packets in coding order, not showing order.
  std::map<std::int64_t, std::int64_t> durations;
  std::int64_t firstShown = 0;
  for (int coded = 0;; ++coded) {
    std::optional<MachinePicture> picture;
    {
      std::unique_lock lock(segment.mutex);
      segment.arrived.wait(
          lock, [&] { return !segment.waiting.empty() || segment.complete || segment.abandoned; });
      if (segment.abandoned) return;
      if (segment.waiting.empty()) break;
      picture = std::move(segment.waiting.front());
      segment.waiting.pop_front();
    }
    CheckAv(av_frame_make_writable(frame.get()), "picture buffer");
    drawer->Draw(picture->frame, *frame);
    frame->pts = picture->pts;
    // After the warm-up the segment begins with a key picture of its own.
    frame->pict_type = coded == segment.warmUp ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (coded == segment.warmUp) firstShown = picture->pts;
    durations[picture->pts] = picture->duration;
    CheckAv(avcodec_send_frame(encoder.get(), frame.get()), "encoding failed");
    ReceivePackets(*encoder, segment.packets);
  }
  DrainEncoder(*encoder, segment.packets);
  std::erase_if(segment.packets,
                [&](const PacketHandle& packet) { return packet->pts < firstShown; });
  for (const PacketHandle& packet : segment.packets) {
    if (const auto found = durations.find(packet->pts); found != durations.end()) {
      packet->duration = found->second;
    }
  }
}

void KeySegments::WriteOldest() {
  const std::unique_ptr<Segment> segment = std::move(segments_.front());
  segments_.pop_front();
  segment->coding.get();
  for (const PacketHandle& packet : segment->packets) {
    // A fresh encoder starts its decoding times as if pictures had come
    // before its first; they did, in the segment before, whose last time
    // the new ones must pass.
    if (lastDecodingTime_ && packet->dts <= *lastDecodingTime_) {
      packet->dts = *lastDecodingTime_ + 1;
    }
    if (packet->dts > packet->pts) {
      throw std::runtime_error(
          "the video's segments cannot be joined: a picture would be decoded "
          "after its time to be shown");
    }
    lastDecodingTime_ = packet->dts;
    write_(*packet);
  }
}

}  // namespace hosts::video
