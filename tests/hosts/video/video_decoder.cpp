// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/hosts/video/video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace videotest {
namespace {

// Reads video files and indexed PNGs back into plain pixel, time and sample vectors through the
// FFmpeg libraries. DecodeVideo opens the container, sets up one decoder for the pictures and, if
// there is sound, one for that, then feeds each stream's packets to its decoder and collects what
// comes out, converting pictures and samples on the way. DecodeIndexedPng hands a whole file to
// the PNG decoder without a container, so palette indices survive. Negative FFmpeg results passed
// to Check become std::runtime_error, and the owning pointers free contexts, frames and packets
// when one is thrown.
void Check(int result, const std::string& what) {
  if (result < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    throw std::runtime_error(what + ": " + text);
  }
}

// FFmpeg's free functions take the address of a pointer and set it to null; here that is the
// operator's own by-value parameter.
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

// Throws when this FFmpeg build has no decoder for the codec.
Codec OpenDecoder(const AVCodecParameters& parameters) {
  const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
  if (decoder == nullptr) throw std::runtime_error("no decoder");
  Codec codec(avcodec_alloc_context3(decoder));
  // Must come before avcodec_open2: the parameters carry the extradata, which for H.264 in MP4
  // holds the configuration the decoder needs.
  Check(avcodec_parameters_to_context(codec.get(), &parameters), "parameters");
  Check(avcodec_open2(codec.get(), decoder, nullptr), "open decoder");
  return codec;
}

// Source and destination sizes are equal, so swscale changes only the pixel format, and no pixel
// is blended with its neighbours.
Picture ToRgb(const AVFrame& frame) {
  Picture picture{frame.width, frame.height, {}};
  picture.pixels.resize(static_cast<std::size_t>(frame.width) *
                        static_cast<std::size_t>(frame.height));
  SwsContext* scaler = sws_getContext(
      frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
      frame.height, AV_PIX_FMT_0RGB32, SWS_POINT, nullptr, nullptr, nullptr);
  std::uint8_t* planes[] = {reinterpret_cast<std::uint8_t*>(picture.pixels.data())};
  // In bytes, four to a pixel, with no padding between rows.
  const int strides[] = {frame.width * 4};
  sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
  sws_freeContext(scaler);
  // From an indexed picture the top byte is the palette's alpha.
  for (std::uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFFu;
  return picture;
}

// Reads only the first data plane, one value per sample, which is right for mono in both formats.
void AppendSamples(const AVFrame& frame, std::vector<std::int16_t>& out) {
  for (int i = 0; i < frame.nb_samples; ++i) {
    switch (frame.format) {
      case AV_SAMPLE_FMT_S16:
        out.push_back(reinterpret_cast<const std::int16_t*>(frame.data[0])[i]);
        break;
      case AV_SAMPLE_FMT_FLTP: {
        // Full scale is 1.0, so 0.5 becomes 16384. 1.0 would become 32768, one more than 16 bits
        // hold, hence the clamp before the cast.
        const float v = reinterpret_cast<const float*>(frame.data[0])[i] * 32768.0f;
        out.push_back(static_cast<std::int16_t>(v > 32767.0f    ? 32767.0f
                                                : v < -32768.0f ? -32768.0f
                                                                : v));
        break;
      }
      default:
        throw std::runtime_error("unexpected sample format");
    }
  }
}

}  // namespace

DecodedVideo DecodeVideo(const std::filesystem::path& path,
                         const std::function<void(const Picture&)>& onPicture) {
  AVFormatContext* container = nullptr;
  Check(avformat_open_input(&container, path.c_str(), nullptr, nullptr), "open " + path.string());
  // Takes ownership only after the open succeeded; on failure avformat_open_input frees the
  // context itself.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(
      container, [](AVFormatContext* c) { avformat_close_input(&c); });
  Check(avformat_find_stream_info(container, nullptr), "stream info");
  const int videoIndex = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // The index is negative when there is no such stream. Pictures are required, while a missing
  // sound stream just leaves the audio fields at their defaults.
  Check(videoIndex, "no picture stream");
  const int audioIndex = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  DecodedVideo result;
  AVStream* videoStream = container->streams[videoIndex];
  result.width = videoStream->codecpar->width;
  result.height = videoStream->codecpar->height;
  const AVRational aspect = av_guess_sample_aspect_ratio(container, videoStream, nullptr);
  result.aspectNumerator = aspect.num;
  result.aspectDenominator = aspect.den;
  result.videoCodec = avcodec_get_name(videoStream->codecpar->codec_id);
  // The name is null for an unknown format, and a std::string must not be assigned from null.
  if (const char* name =
          av_get_pix_fmt_name(static_cast<AVPixelFormat>(videoStream->codecpar->format))) {
    result.pixelFormat = name;
  }
  result.videoExtradata.assign(
      videoStream->codecpar->extradata,
      videoStream->codecpar->extradata + videoStream->codecpar->extradata_size);
  if (videoStream->avg_frame_rate.num > 0)
    result.averageFrameRate = av_q2d(videoStream->avg_frame_rate);
  // The container counts in microseconds: 2500000 gives 2.5 s.
  result.durationSeconds = static_cast<double>(container->duration) / AV_TIME_BASE;
  Codec video = OpenDecoder(*videoStream->codecpar);
  Codec audio;
  if (audioIndex >= 0) {
    audio = OpenDecoder(*container->streams[audioIndex]->codecpar);
    result.audioCodec = avcodec_get_name(container->streams[audioIndex]->codecpar->codec_id);
    result.audioRateHz = container->streams[audioIndex]->codecpar->sample_rate;
  }
  Packet packet(av_packet_alloc());
  Frame frame(av_frame_alloc());
  // Takes out the frames a decoder has ready. The loop ends when the decoder wants another packet,
  // or at its end after a flush. Both streams share the one frame object.
  auto drain = [&](AVCodecContext& codec, bool isVideo) {
    while (avcodec_receive_frame(&codec, frame.get()) == 0) {
      if (isVideo) {
        // Ticks times the stream's time base: 14 ticks of 1/1000 s are 0.014 s.
        result.frameSeconds.push_back(static_cast<double>(frame->best_effort_timestamp) *
                                      av_q2d(videoStream->time_base));
        // Without a callback the costly RGB conversion is skipped; the times are collected either
        // way.
        if (onPicture) onPicture(ToRgb(*frame));
      } else {
        AppendSamples(*frame, result.samples);
      }
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(container, packet.get()) >= 0) {
    if (packet->stream_index == videoIndex) {
      // Draining after each packet keeps room in the decoder, so the next send is not turned away
      // for unread output.
      Check(avcodec_send_packet(video.get(), packet.get()), "decode picture");
      drain(*video, true);
    } else if (audio && packet->stream_index == audioIndex) {
      Check(avcodec_send_packet(audio.get(), packet.get()), "decode sound");
      drain(*audio, false);
    }
    // Each packet read holds a reference that must be dropped, also when it belongs to neither
    // stream.
    av_packet_unref(packet.get());
  }
  // A null packet flushes the decoder. Frames held back, for instance for reordering, come out
  // only now; without this the last pictures could be missing.
  avcodec_send_packet(video.get(), nullptr);
  drain(*video, true);
  if (audio) {
    avcodec_send_packet(audio.get(), nullptr);
    drain(*audio, false);
  }
  return result;
}

IndexedImage DecodeIndexedPng(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // A file that cannot be opened also ends up here, as its stream yields no bytes.
  if (bytes.empty()) throw std::runtime_error("cannot read " + path.string());
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_PNG);
  Codec codec(avcodec_alloc_context3(decoder));
  Check(avcodec_open2(codec.get(), decoder, nullptr), "open png decoder");
  Packet packet(av_packet_alloc());
  // Allocated by FFmpeg because decoders may read a little past the data; av_new_packet adds the
  // zeroed padding they need, which the vector lacks.
  Check(av_new_packet(packet.get(), static_cast<int>(bytes.size())), "packet");
  std::copy(bytes.begin(), bytes.end(), packet->data);
  Check(avcodec_send_packet(codec.get(), packet.get()), "decode " + path.string());
  Frame frame(av_frame_alloc());
  Check(avcodec_receive_frame(codec.get(), frame.get()), "decode " + path.string());
  // Only PAL8 frames have indices in the first plane and a palette in the second, as the code
  // below relies on.
  if (frame->format != AV_PIX_FMT_PAL8) throw std::runtime_error(path.string() + " is not indexed");
  IndexedImage image{frame->width, frame->height, {}, {}};
  for (int y = 0; y < frame->height; ++y) {
    // Copied row by row, since linesize may exceed the width and the padding must not reach the
    // indices.
    const std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
    image.indices.insert(image.indices.end(), row, row + frame->width);
  }
  const auto* palette = reinterpret_cast<const std::uint32_t*>(frame->data[1]);
  // All 256 entries are kept, so any index byte has an entry; the mask drops the alpha.
  for (int i = 0; i < 256; ++i) image.palette.push_back(palette[i] & 0xFFFFFFu);
  return image;
}

}  // namespace videotest
