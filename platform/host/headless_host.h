#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/wav_writer.h"
#include "platform/opl/opl2_chip.h"

namespace platform::host {

// Runs the machine on the virtual clock: keys come from the command line, and
// a recording keeps every frame as an indexed PNG, the audio as a WAV file and
// the final text screen as text.
class HeadlessHost final : public Host, public FrameSink, public AudioSink {
 public:
  explicit HeadlessHost(const Options& options);
  ~HeadlessHost() override;

  Clock& clock() override { return clock_; }
  void Attach(Machine& machine) override;
  int Finish(Machine& machine, int exitCode) override;

  void OnFrame(const VideoFrame& frame) override;
  void OnAudio(std::span<const std::int16_t> samples, Nanos until) override;

 private:
  void PrepareRecordDirectory();

  Options options_;
  VirtualClock clock_;
  opl::Opl2Chip chip_;
  std::optional<std::filesystem::path> recordDirectory_;
  std::unique_ptr<WavWriter> wav_;
  std::vector<std::uint8_t> frameIndices_;
  std::string frameIndex_;
  std::uint64_t framesWritten_ = 0;
  bool recordingFailed_ = false;
  std::string recordingError_;
};

}  // namespace platform::host
