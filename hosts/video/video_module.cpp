// SPDX-License-Identifier: GPL-2.0-or-later
// The module intro-video.so: the video recorder and the encoders' libraries
// it needs, for OpenVideoSink to load.
#include "hosts/video/video_recorder.h"
#include "hosts/video/video_sink.h"

namespace hosts::video {
namespace {

class RecorderSink final : public VideoSink {
 public:
  RecorderSink(const std::filesystem::path& target, RecordFormat format,
               std::optional<int> audioRateHz)
      : recorder_(target, format, audioRateHz) {}
  void OnFrame(const platform::VideoFrame& frame) override { recorder_.OnFrame(frame); }
  void OnAudio(std::span<const std::int16_t> samples) override { recorder_.OnAudio(samples); }
  void Finish(platform::Nanos end) override { recorder_.Finish(end); }
  const std::filesystem::path& Target() const override { return recorder_.file().target(); }
  std::uint64_t PicturesWritten() const override { return recorder_.file().PicturesWritten(); }
  std::uint64_t SamplesWritten() const override { return recorder_.file().SamplesWritten(); }

 private:
  VideoRecorder recorder_;
};

}  // namespace
}  // namespace hosts::video

// Of type OpenVideoSinkFunction; C linkage for its plain name. Throws as
// VideoRecorder does.
extern "C" __attribute__((visibility("default"))) void intro_open_video_sink(
    const std::filesystem::path& target, hosts::RecordFormat format, std::optional<int> audioRateHz,
    std::unique_ptr<hosts::video::VideoSink>& sink) {
  sink = std::make_unique<hosts::video::RecorderSink>(target, format, audioRateHz);
}
