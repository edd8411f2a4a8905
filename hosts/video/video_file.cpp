// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <stdexcept>

#include "hosts/video/av_calls.h"
#include "hosts/video/key_segments.h"
#include "hosts/video/parallel_pictures.h"

namespace hosts::video {
namespace {

// Machine times go into the file in microseconds: fine enough for frames
// 14.27 ms apart and for the mode switch between them.
constexpr AVRational kMicroseconds{1, 1'000'000};

std::int64_t Microseconds(platform::Nanos time) { return (time + 500) / 1000; }

// `globalHeader`: the container keeps the stream's configuration itself.
CodecHandle OpenVideoEncoder(const VideoSettings& settings, bool globalHeader) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(settings.videoEncoder.c_str());
  if (encoder == nullptr) {
    throw std::runtime_error("this FFmpeg has no " + settings.videoEncoder + " encoder");
  }
  CodecHandle handle(avcodec_alloc_context3(encoder));
  AVCodecContext& codec = *handle;
  codec.width = settings.width;
  codec.height = settings.height;
  codec.pix_fmt = static_cast<AVPixelFormat>(settings.pixelFormat);
  codec.time_base = kMicroseconds;
  codec.sample_aspect_ratio = AVRational{settings.aspectNumerator, settings.aspectDenominator};
  codec.thread_count = settings.threadsPerEncoder;
  codec.gop_size = settings.keyInterval;
  if (globalHeader) codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (settings.frameRateNumerator > 0) {
    codec.framerate = AVRational{settings.frameRateNumerator, settings.frameRateDenominator};
  }
  AVDictionary* options = nullptr;
  if (settings.videoEncoder == "libx264") {
    // High profile at level 4.2, which 1440 x 1080 at 70 frames a second
    // needs and players and devices take. x264 works out the level from the
    // declared rate, not from the microsecond times, and says that rate in
    // the stream's timing ("force-cfr"); the file keeps each picture's time.
    // The still-image tuning (little deblocking, so the pixels keep their
    // edges; flat areas get their bits) with "superfast"'s cheap motion
    // search, plus a short look ahead for mb-tree, which gives the pictures
    // that stay on screen their bits: 11.3 MB for a run with a key at 20 s,
    // against 15.2 MB without mb-tree and 36 MB with "ultrafast". Three
    // B-pictures always (no adaptive choice), on two look-ahead threads, keep
    // the look ahead, x264's one serial stage, from holding up the frame
    // threads: 0.7 times the CPU of "veryfast" at the same look.
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "tune", "stillimage", 0);
    av_dict_set(&options, "profile", "high", 0);
    av_dict_set(&options, "level", "4.2", 0);
    av_dict_set(&options, "crf", "25", 0);
    av_dict_set(&options, "rc-lookahead", "5", 0);
    // A segment's first picture, asked for as a key picture, is one that
    // nothing after it refers past.
    av_dict_set(&options, "forced-idr", "1", 0);
    av_dict_set(&options, "x264-params", "force-cfr=1:mbtree=1:b-adapt=0:lookahead-threads=2", 0);
    codec.rc_max_rate = 16'000'000;
    codec.rc_buffer_size = 32'000'000;
    codec.color_range = AVCOL_RANGE_MPEG;
    codec.colorspace = AVCOL_SPC_BT709;
    codec.color_primaries = AVCOL_PRI_BT709;
    codec.color_trc = AVCOL_TRC_BT709;
  }
  const int opened = avcodec_open2(&codec, encoder, &options);
  av_dict_free(&options);
  CheckAv(opened, "cannot start the " + settings.videoEncoder + " encoder");
  return handle;
}

}  // namespace

VideoFile::VideoFile(std::filesystem::path target, const VideoSettings& settings,
                     DrawerFactory drawers)
    : target_(std::move(target)),
      file_(target_, capture::Existing::kRefuse),
      partial_(file_.partialPath()) {
  // The libraries' own chatter (encoder settings, statistics) is not for the
  // user; their errors come back as ours.
  av_log_set_level(AV_LOG_ERROR);
  // The libraries open the file by name (the MP4 writer reads it back to put
  // its index first): the name they get is the partial file's descriptor, so
  // whatever the folder's names become, they write and read only that file.
  const std::string byDescriptor = file_.DescriptorPath().string();
  try {
    CheckAv(avformat_alloc_output_context2(&container_, nullptr, settings.container.c_str(),
                                           byDescriptor.c_str()),
            "no " + settings.container + " writer");
    OpenVideo(settings, std::move(drawers));
    if (!settings.audioEncoder.empty()) OpenAudio(settings);
    packet_.reset(av_packet_alloc());
    if (!packet_) throw std::bad_alloc();
    CheckAv(avio_open(&container_->pb, byDescriptor.c_str(), AVIO_FLAG_WRITE),
            "cannot write " + partial_.string());
    fileOpen_ = true;
    AVDictionary* options = nullptr;
    // A shared file starts playing before it has all arrived.
    if (settings.container == "mp4") {
      av_dict_set(&options, "movflags", "+faststart", 0);
      av_dict_set(&options, "video_track_timescale", "1000000", 0);
      av_dict_set(&options, "movie_timescale", "1000000", 0);
    }
    const int written = avformat_write_header(container_, &options);
    av_dict_free(&options);
    CheckAv(written, "cannot write " + partial_.string());
  } catch (...) {
    CloseContainer();
    throw;
  }
}

VideoFile::~VideoFile() { CloseContainer(); }

void VideoFile::CloseContainer() {
  if (container_ == nullptr) return;
  if (fileOpen_) avio_closep(&container_->pb);
  fileOpen_ = false;
  avformat_free_context(container_);
  container_ = nullptr;
}

void VideoFile::OpenVideo(const VideoSettings& settings, DrawerFactory drawers) {
  const bool globalHeader = (container_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  CodecHandle first = OpenVideoEncoder(settings, globalHeader);
  const AVCodecContext& codec = *first;
  videoStream_ = avformat_new_stream(container_, nullptr);
  if (videoStream_ == nullptr) throw std::bad_alloc();
  videoStream_->time_base = kMicroseconds;
  videoStream_->sample_aspect_ratio = codec.sample_aspect_ratio;
  // Matroska gives it as the pictures' usual duration.
  videoStream_->avg_frame_rate = codec.framerate;
  CheckAv(avcodec_parameters_from_context(videoStream_->codecpar, &codec), "video parameters");
  PictureCoder::PacketWriter write = [this](AVPacket& packet) { WriteVideoPacket(packet); };
  if (settings.keyInterval == 1) {
    std::vector<CodecHandle> encoders;
    encoders.push_back(std::move(first));
    while (static_cast<int>(encoders.size()) < settings.encoders) {
      encoders.push_back(OpenVideoEncoder(settings, globalHeader));
    }
    pictures_ = std::make_unique<ParallelPictures>(std::move(encoders), drawers, std::move(write));
  } else {
    pictures_ = std::make_unique<KeySegments>(
        std::move(first),
        [settings, globalHeader] { return OpenVideoEncoder(settings, globalHeader); },
        std::move(drawers),
        KeySegments::Shape{settings.keyInterval, settings.encoders, settings.warmUpPictures},
        std::move(write));
  }
}

void VideoFile::WriteVideoPacket(AVPacket& packet) {
  av_packet_rescale_ts(&packet, kMicroseconds, videoStream_->time_base);
  packet.stream_index = videoStream_->index;
  CheckAv(av_interleaved_write_frame(container_, &packet), "cannot write " + partial_.string());
}

void VideoFile::OpenAudio(const VideoSettings& settings) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(settings.audioEncoder.c_str());
  if (encoder == nullptr) {
    throw std::runtime_error("this FFmpeg has no " + settings.audioEncoder + " encoder");
  }
  audioCodec_.reset(avcodec_alloc_context3(encoder));
  AVCodecContext& codec = *audioCodec_;
  codec.sample_rate = settings.audioRateHz;
  codec.sample_fmt = encoder->sample_fmts[0];
  codec.time_base = AVRational{1, settings.audioRateHz};
  av_channel_layout_default(&codec.ch_layout, 1);
  if (settings.audioEncoder == "aac") codec.bit_rate = 128'000;
  if (container_->oformat->flags & AVFMT_GLOBALHEADER) codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  CheckAv(avcodec_open2(&codec, encoder, nullptr),
          "cannot start the " + settings.audioEncoder + " encoder at " +
              std::to_string(settings.audioRateHz) + " Hz");
  audioStream_ = avformat_new_stream(container_, nullptr);
  if (audioStream_ == nullptr) throw std::bad_alloc();
  audioStream_->time_base = codec.time_base;
  CheckAv(avcodec_parameters_from_context(audioStream_->codecpar, &codec), "audio parameters");
  audioFrame_.reset(av_frame_alloc());
  if (!audioFrame_) throw std::bad_alloc();
}

void VideoFile::WritePicture(const platform::VideoFrame& frame) {
  const std::int64_t pts = Microseconds(frame.time);
  if (pending_) {
    // Two frames in one microsecond cannot both be shown; the later one is.
    if (pts <= pending_->pts) {
      pending_->frame = frame;
      pending_->pts = std::max(pts, pending_->pts);
      return;
    }
    EncodePending(pts - pending_->pts);
  }
  pending_ = MachinePicture{frame, pts, 0};
}

void VideoFile::EncodePending(std::int64_t durationUs) {
  pending_->duration = durationUs;
  pictures_->Encode(std::move(*pending_));
  pending_.reset();
  ++picturesWritten_;
}

void VideoFile::WriteAudio(std::span<const std::int16_t> samples) {
  if (!audioCodec_) return;
  audioQueue_.insert(audioQueue_.end(), samples.begin(), samples.end());
  const auto frameSize = static_cast<std::size_t>(audioCodec_->frame_size);
  std::size_t used = 0;
  while (audioQueue_.size() - used >= frameSize) {
    EncodeAudio(std::span(audioQueue_).subspan(used, frameSize));
    used += frameSize;
  }
  audioQueue_.erase(audioQueue_.begin(), audioQueue_.begin() + static_cast<std::ptrdiff_t>(used));
}

void VideoFile::EncodeAudio(std::span<const std::int16_t> samples) {
  AVFrame& frame = *audioFrame_;
  av_frame_unref(&frame);
  frame.format = audioCodec_->sample_fmt;
  frame.nb_samples = static_cast<int>(samples.size());
  frame.sample_rate = audioCodec_->sample_rate;
  CheckAv(av_channel_layout_copy(&frame.ch_layout, &audioCodec_->ch_layout), "sound layout");
  CheckAv(av_frame_get_buffer(&frame, 0), "sound buffer");
  if (frame.format == AV_SAMPLE_FMT_S16) {
    std::copy(samples.begin(), samples.end(), reinterpret_cast<std::int16_t*>(frame.data[0]));
  } else if (frame.format == AV_SAMPLE_FMT_FLTP) {
    auto* out = reinterpret_cast<float*>(frame.data[0]);
    for (std::size_t i = 0; i < samples.size(); ++i)
      out[i] = static_cast<float>(samples[i]) / 32768.0f;
  } else {
    throw std::runtime_error(std::string("the sound encoder wants samples as ") +
                             av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format)));
  }
  frame.pts = static_cast<std::int64_t>(samplesWritten_);
  samplesWritten_ += samples.size();
  Send(*audioCodec_, *audioStream_, &frame);
}

// Hands a frame (nullptr: the end) to its encoder and every packet that comes
// out to the container.
void VideoFile::Send(AVCodecContext& codec, AVStream& stream, AVFrame* frame) {
  CheckAv(avcodec_send_frame(&codec, frame), "encoding failed");
  AVPacket& packet = *packet_;
  for (;;) {
    const int received = avcodec_receive_packet(&codec, &packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    CheckAv(received, "encoding failed");
    av_packet_rescale_ts(&packet, codec.time_base, stream.time_base);
    packet.stream_index = stream.index;
    CheckAv(av_interleaved_write_frame(container_, &packet), "cannot write " + partial_.string());
  }
}

void VideoFile::Finish(platform::Nanos end) {
  if (pending_) EncodePending(std::max<std::int64_t>(Microseconds(end) - pending_->pts, 1));
  pictures_->Finish();
  if (audioCodec_) {
    if (!audioQueue_.empty()) EncodeAudio(audioQueue_);
    audioQueue_.clear();
    Send(*audioCodec_, *audioStream_, nullptr);
  }
  CheckAv(av_write_trailer(container_), "cannot write " + partial_.string());
  CheckAv(avio_closep(&container_->pb), "cannot write " + partial_.string());
  fileOpen_ = false;
  file_.Close();
}

}  // namespace hosts::video
