// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "hosts/base/host.h"
#include "hosts/base/options.h"
#include "hosts/capture/wav_writer.h"
#include "hosts/video/progress_line.h"
#include "hosts/video/video_sink.h"
#include "platform/devices/opl/opl2_chip.h"

namespace hosts {

// Runs the machine on the virtual clock, where the run puts the command line's
// keys. A recording keeps every frame as an indexed PNG, the audio as a WAV
// file and the final text screen as text, or the whole run as one video file.
class HeadlessHost final : public Host, public platform::FrameSink, public platform::AudioSink {
 public:
  explicit HeadlessHost(const Options& options);
  ~HeadlessHost() override;

  platform::Clock& clock() override { return clock_; }
  void Attach(platform::Machine& machine) override;
  // A recording goes on past the program's end: it shows the screen the PC
  // is left with, as on the PC.
  platform::Nanos TimeShownAfterTheEnd() const override {
    return recordDirectory_ ? kScreenLeftBehindNs : 0;
  }
  int Finish(platform::Machine& machine, const RunEnd& end) override;

  void OnFrame(platform::VideoFrame& frame) override;
  void OnAudio(std::span<const std::int16_t> samples, platform::Nanos until) override;

 private:
  void PrepareRecordDirectory();
  int FinishVideo(platform::Machine& machine, const RunEnd& end);
  // A recording that cannot be written ends the run at once: nothing more of
  // it would be kept.
  void FailRecording(const std::exception& e);

  Options options_;
  platform::VirtualClock clock_;
  platform::opl::Opl2Chip chip_;
  std::optional<std::filesystem::path> recordDirectory_;
  std::unique_ptr<WavWriter> wav_;
  std::unique_ptr<video::VideoSink> video_;
  std::optional<video::ProgressLine> progress_;
  std::vector<std::uint8_t> frameIndices_;
  std::string frameIndex_;
  std::uint64_t framesWritten_ = 0;
  platform::Machine* machine_ = nullptr;
  bool recordingFailed_ = false;
  std::string recordingError_;
};

}  // namespace hosts
