// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/capture/output_file.h"
#include "hosts/video/av_handles.h"
#include "hosts/video/picture_coder.h"
#include "platform/time/time.h"

struct AVFormatContext;
struct AVStream;

namespace hosts::video {

// How one video file is encoded.
struct VideoSettings {
  std::string container;     // libavformat's name: "matroska", "mp4"
  std::string videoEncoder;  // "png", "libx264"
  int pixelFormat = 0;       // an AVPixelFormat
  int width = 0;
  int height = 0;
  int aspectNumerator = 1;  // the shape of one pixel on the display
  int aspectDenominator = 1;
  // The rate the stream declares; each picture still keeps its own time.
  int frameRateNumerator = 0;  // 0: none declared
  int frameRateDenominator = 1;
  // Pictures between key pictures (1: every picture stands alone). Pictures
  // that stand alone go to `encoders` encoders at once, one each; otherwise
  // each encoder codes a segment from one key picture to the next, with
  // `threadsPerEncoder` threads.
  int keyInterval = 1;
  int encoders = 1;
  int threadsPerEncoder = 1;
  // Segments only: pictures from before each segment that its encoder codes
  // first and drops, to start its rate control where the last one's stood.
  int warmUpPictures = 0;
  std::string audioEncoder;  // "flac", "aac"; empty: no sound
  int audioRateHz = 0;
};

// One video file with a picture stream and a mono sound stream, written under
// its partial name as a recording's file (capture::OutputFile) and given its
// own name only by Finish: a run that fails or is cut short leaves no file
// that looks complete. Pictures are shown from
// their machine time until the next one (variable frame times, microseconds);
// the sound starts at machine time 0, so it stays sample-exact against them.
class VideoFile {
 public:
  // `drawers` make the drawers that turn the machine's frames into the
  // file's pictures, one for each thread that draws.
  VideoFile(std::filesystem::path target, const VideoSettings& settings, DrawerFactory drawers);
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // The machine's next frame, shown from its time on.
  void WritePicture(const platform::VideoFrame& frame);
  void WriteAudio(std::span<const std::int16_t> samples);
  // The last picture lasts until `end`; the file is completed and renamed.
  // Throws std::runtime_error when it could not be written whole.
  void Finish(platform::Nanos end);

  const std::filesystem::path& target() const { return target_; }
  std::uint64_t PicturesWritten() const { return picturesWritten_; }
  std::uint64_t SamplesWritten() const { return samplesWritten_; }

 private:
  void OpenVideo(const VideoSettings& settings, DrawerFactory drawers);
  void WriteVideoPacket(AVPacket& packet);
  void OpenAudio(const VideoSettings& settings);
  void EncodePending(std::int64_t durationUs);
  void EncodeAudio(std::span<const std::int16_t> samples);
  void Send(AVCodecContext& codec, AVStream& stream, AVFrame* frame);
  void CloseContainer();

  std::filesystem::path target_;
  // Made before the container and gone after it: a file never finished goes
  // with it.
  capture::OutputFile file_;
  std::filesystem::path partial_;
  AVFormatContext* container_ = nullptr;
  bool fileOpen_ = false;
  CodecHandle audioCodec_;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  PacketHandle packet_;
  std::unique_ptr<PictureCoder> pictures_;

  // The picture waiting for its successor, which gives it its duration.
  std::optional<MachinePicture> pending_;
  std::uint64_t picturesWritten_ = 0;

  FrameHandle audioFrame_;
  std::vector<std::int16_t> audioQueue_;
  std::uint64_t samplesWritten_ = 0;
};

}  // namespace hosts::video
