// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/key_segments.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/video/av_calls.h"

namespace {

using hosts::video::CodecHandle;
using hosts::video::FrameHandle;
using hosts::video::KeySegments;
using hosts::video::MachinePicture;
using hosts::video::PacketHandle;
using hosts::video::PictureDrawer;

constexpr int kSize = 64;

// A small H.264 encoder that reorders as the recorder's does (three
// B-pictures), with the stream header kept apart as MP4 keeps it.
CodecHandle OpenEncoder(int keyInterval, int bFrames = 3) {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) throw std::runtime_error("no libx264");
  CodecHandle encoder(avcodec_alloc_context3(codec));
  encoder->width = kSize;
  encoder->height = kSize;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = AVRational{1, 1'000'000};
  encoder->framerate = AVRational{35043, 500};
  encoder->gop_size = keyInterval;
  encoder->max_b_frames = bFrames;
  encoder->thread_count = 2;
  encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", "superfast", 0);
  av_dict_set(&options, "x264-params", "b-adapt=0:force-cfr=1", 0);
  av_dict_set(&options, "forced-idr", "1", 0);
  const int opened = avcodec_open2(encoder.get(), codec, &options);
  av_dict_free(&options);
  hosts::video::CheckAv(opened, "libx264");
  return encoder;
}

// Each picture a flat grey of its own, from the frame's number, so the
// decoded pictures tell which frame they were.
int GreyOf(std::uint64_t number) { return 32 + static_cast<int>(number % 24) * 8; }

class GreyDrawer final : public PictureDrawer {
 public:
  explicit GreyDrawer(std::uint64_t failAt = ~0ull) : failAt_(failAt) {}
  void Draw(const platform::VideoFrame& frame, AVFrame& out) override {
    if (frame.number == failAt_)
      throw std::runtime_error("drawing frame " + std::to_string(failAt_));
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? kSize : kSize / 2;
      const int columns = plane == 0 ? kSize : kSize / 2;
      const int value = plane == 0 ? GreyOf(frame.number) : 128;
      for (int y = 0; y < rows; ++y) {
        std::fill_n(out.data[plane] + y * out.linesize[plane], columns, value);
      }
    }
  }

 private:
  std::uint64_t failAt_;
};

// Frames 14,268 us apart as the refresh makes them, with longer ones as
// where the mode switches, some at the start of a segment: an encoder works
// out its first decoding times from its first pictures' times, so there
// they would fall before the last ones of the segment before.
std::vector<MachinePicture> Pictures(int count) {
  std::vector<MachinePicture> pictures;
  std::int64_t time = 0;
  for (int i = 0; i < count; ++i) {
    MachinePicture picture;
    picture.frame.number = static_cast<std::uint64_t>(i);
    picture.pts = time;
    picture.duration = i % 7 == 0 ? 40'000 : 14'268;
    time += picture.duration;
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

struct Written {
  std::vector<std::uint8_t> header;
  std::vector<PacketHandle> packets;
};

Written CodeAll(KeySegments::Shape shape, const std::vector<MachinePicture>& pictures) {
  Written written;
  CodecHandle first = OpenEncoder(shape.picturesPerSegment);
  written.header = hosts::video::StreamHeader(*first);
  KeySegments segments(
      std::move(first), [&] { return OpenEncoder(shape.picturesPerSegment); },
      [] { return std::make_unique<GreyDrawer>(); }, shape,
      [&](AVPacket& packet) { written.packets.emplace_back(av_packet_clone(&packet)); });
  for (const MachinePicture& picture : pictures) segments.Encode(picture);
  segments.Finish();
  return written;
}

// The joined stream through FFmpeg's decoder: the grey of each picture, by
// its time.
std::map<std::int64_t, int> Decode(const Written& written) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  CodecHandle decoder(avcodec_alloc_context3(codec));
  decoder->extradata =
      static_cast<std::uint8_t*>(av_mallocz(written.header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  std::copy(written.header.begin(), written.header.end(), decoder->extradata);
  decoder->extradata_size = static_cast<int>(written.header.size());
  decoder->thread_count = 1;
  hosts::video::CheckAv(avcodec_open2(decoder.get(), codec, nullptr), "h264 decoder");
  std::map<std::int64_t, int> greys;
  FrameHandle frame(av_frame_alloc());
  const auto take = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      greys[frame->best_effort_timestamp] =
          frame->data[0][kSize / 2 * frame->linesize[0] + kSize / 2];
    }
  };
  for (const PacketHandle& packet : written.packets) {
    hosts::video::CheckAv(avcodec_send_packet(decoder.get(), packet.get()), "decoding");
    take();
  }
  hosts::video::CheckAv(avcodec_send_packet(decoder.get(), nullptr), "decoding");
  take();
  return greys;
}

// Segments coded side by side join into one stream a decoder takes whole:
// every picture once (none of an encoder's warm-up), at its time and with
// its duration, decoding times rising across the joins and never after a
// picture's time, a key picture where each segment begins.
TEST(KeySegments, SegmentsCodedAtOnceJoinIntoOneStreamWithEveryPictureAtItsTime) {
  struct Case {
    KeySegments::Shape shape;
    int pictures;
  };
  for (const Case c :
       {Case{{12, 3, 0}, 61}, Case{{12, 3, 8}, 61}, Case{{12, 1, 0}, 30}, Case{{5, 4, 3}, 23},
        Case{{5, 2, 12}, 23}, Case{{1, 2, 0}, 5}, Case{{1, 2, 2}, 5}, Case{{20, 3, 8}, 7}}) {
    SCOPED_TRACE(std::to_string(c.pictures) + " pictures, segments of " +
                 std::to_string(c.shape.picturesPerSegment) + ", " +
                 std::to_string(c.shape.segmentsAtOnce) + " at once, " +
                 std::to_string(c.shape.warmUpPictures) + " to warm up");
    const std::vector<MachinePicture> pictures = Pictures(c.pictures);
    const Written written = CodeAll(c.shape, pictures);
    ASSERT_EQ(written.packets.size(), pictures.size());

    std::map<std::int64_t, std::int64_t> durations;
    std::int64_t lastDts = INT64_MIN;
    for (const PacketHandle& packet : written.packets) {
      EXPECT_GT(packet->dts, lastDts) << "pts " << packet->pts;
      EXPECT_LE(packet->dts, packet->pts);
      lastDts = packet->dts;
      durations[packet->pts] = packet->duration;
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      ASSERT_EQ(durations.count(pictures[i].pts), 1u) << "picture " << i;
      EXPECT_EQ(durations[pictures[i].pts], pictures[i].duration) << "picture " << i;
    }
    // A segment's first picture is coded first and stands alone.
    std::map<std::int64_t, bool> key;
    for (const PacketHandle& packet : written.packets) {
      key[packet->pts] = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    }
    for (std::size_t i = 0; i < pictures.size();
         i += static_cast<std::size_t>(c.shape.picturesPerSegment)) {
      EXPECT_TRUE(key[pictures[i].pts]) << "picture " << i;
    }

    const std::map<std::int64_t, int> greys = Decode(written);
    ASSERT_EQ(greys.size(), pictures.size());
    for (const MachinePicture& picture : pictures) {
      ASSERT_EQ(greys.count(picture.pts), 1u) << "frame " << picture.frame.number;
      EXPECT_NEAR(greys.at(picture.pts), GreyOf(picture.frame.number), 3)
          << "frame " << picture.frame.number;
    }
  }
}

// How many segments are coded at once is the machine's business: the
// stream comes out the same byte for byte.
TEST(KeySegments, TheStreamIsTheSameWhateverTheSegmentsAtOnce) {
  const std::vector<MachinePicture> pictures = Pictures(50);
  const Written one = CodeAll({10, 1, 4}, pictures);
  const Written three = CodeAll({10, 3, 4}, pictures);
  ASSERT_EQ(one.packets.size(), three.packets.size());
  for (std::size_t i = 0; i < one.packets.size(); ++i) {
    const AVPacket& a = *one.packets[i];
    const AVPacket& b = *three.packets[i];
    EXPECT_EQ(a.pts, b.pts) << "packet " << i;
    EXPECT_EQ(a.dts, b.dts) << "packet " << i;
    ASSERT_TRUE(std::equal(a.data, a.data + a.size, b.data, b.data + b.size)) << "packet " << i;
  }
}

// What goes wrong in a segment's thread comes back to the caller as it was,
// and a coder given up halfway stops without coding the rest.
TEST(KeySegments, AFailureInASegmentReachesTheCallerAndAnAbandonedCoderStops) {
  const std::vector<MachinePicture> pictures = Pictures(40);
  const auto written = [](AVPacket&) {};
  struct Case {
    const char* what;
    KeySegments::EncoderOpener open;
    hosts::video::DrawerFactory drawers;
    const char* error;
  };
  const Case cases[] = {
      {"drawing fails in the third segment", [] { return OpenEncoder(10); },
       [] { return std::make_unique<GreyDrawer>(25); }, "drawing frame 25"},
      // No B-pictures: a stream header of its own, which the first's packets
      // cannot share.
      {"a later encoder opened otherwise", [] { return OpenEncoder(10, 0); },
       [] { return std::make_unique<GreyDrawer>(); },
       "the picture encoders disagree on their stream header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeySegments segments(OpenEncoder(10), c.open, c.drawers, {10, 2}, written);
    try {
      for (const MachinePicture& picture : pictures) segments.Encode(picture);
      segments.Finish();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
  {
    // The third segment has begun and waits for pictures that never come:
    // it ends with the coder.
    KeySegments segments(
        OpenEncoder(10), [] { return OpenEncoder(10); },
        [] { return std::make_unique<GreyDrawer>(); }, {10, 3}, written);
    for (int i = 0; i < 25; ++i) segments.Encode(pictures[static_cast<std::size_t>(i)]);
  }
  for (const KeySegments::Shape shape :
       {KeySegments::Shape{0, 2, 0}, KeySegments::Shape{10, 0, 0}, KeySegments::Shape{10, 2, -1}}) {
    const auto make = [&] {
      KeySegments(
          OpenEncoder(10), [] { return OpenEncoder(10); },
          [] { return std::make_unique<GreyDrawer>(); }, shape, written);
    };
    EXPECT_THROW(make(), std::invalid_argument);
  }
}

}  // namespace
