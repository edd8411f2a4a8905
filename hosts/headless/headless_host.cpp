// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/headless/headless_host.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "hosts/capture/indexed_png.h"
#include "hosts/capture/output_file.h"
#include "hosts/capture/text_dump.h"
#include "hosts/render/picture_hash.h"
#include "hosts/render/render.h"

namespace hosts {
namespace {

namespace fs = std::filesystem;

// Audio is handed over in steps of this much machine time.
constexpr platform::Nanos kAudioPeriodNs = 20 * platform::kNanosPerMillisecond;

// These three names serve both the writing and IsRecordingName, so a name changed here changes in
// both places.
constexpr const char* kFramesIndexName = "frames.tsv";
constexpr const char* kAudioName = "audio.wav";
constexpr const char* kScreenName = "screen.txt";

constexpr int kRecordingFailed = 1;

// Pads to at least six digits: 7 gives frame-000007.png, 1000000 gives frame-1000000.png. The
// largest 64-bit number has 20 digits, which with prefix, suffix and closing zero takes 31 of the
// 32 bytes.
std::string FrameName(std::uint64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(n));
  return name;
}

// A name a recording writes: the index, the audio, the screen, or a frame
// (six digits or more).
bool IsRecordingName(std::string_view name) {
  if (name == kFramesIndexName || name == kAudioName || name == kScreenName) return true;
  constexpr std::string_view kPrefix = "frame-", kSuffix = ".png";
  // The prefix ends in '-' and the suffix starts with '.', so the two cannot overlap: a name that
  // passes has at least ten bytes and the subtraction below cannot wrap. "frame-.png" leaves no
  // digits and is turned down by the length test.
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  return digits.size() >= 6 && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// Only a view: the string must outlive its use. A temporary passed within a call's arguments lives
// until that call returns, which is enough for WriteWholeFile in Finish.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

HeadlessHost::HeadlessHost(const Options& options) : options_(options) {
  // For a video format this path is the target handed to OpenVideoSink, not a folder for single
  // files.
  if (options_.recordDirectory) recordDirectory_ = fs::path(*options_.recordDirectory);
}

HeadlessHost::~HeadlessHost() = default;

// Needs recordDirectory_ to be set; Attach calls it only after checking that, and only for a
// folder recording.
void HeadlessHost::PrepareRecordDirectory() {
  const fs::path& dir = *recordDirectory_;
  const std::string shown = capture::ShownPath(dir);
  std::error_code error;
  // A folder that exists already is no error here, and neither is a link to one, so the link test
  // has to follow.
  fs::create_directories(dir, error);
  if (error) throw std::runtime_error("cannot create the folder " + shown + ": " + error.message());
  // The folder named is the one written into: a link there would take the
  // files somewhere else.
  if (fs::is_symlink(fs::symlink_status(dir, error))) {
    throw std::runtime_error(shown +
                             " is a symbolic link; a recording writes into a folder of its own");
  }
  // Nothing is overwritten silently: a folder that holds an earlier recording
  // is refused, and so is one with a link by a recording's name, which would
  // lead the recording to a file elsewhere. The files are made new as well
  // (capture::Existing::kRefuse), for what appears while the intro runs.
  for (fs::directory_iterator entry(dir, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // Other files do not matter: a folder holding only notes.txt is accepted, one holding
    // frame-000000.png is not.
    if (!IsRecordingName(name)) continue;
    // Kept apart from `error`, which steers the loop. An entry whose type cannot be read is still
    // refused by the second throw.
    std::error_code typeError;
    if (entry->is_symlink(typeError)) {
      throw std::runtime_error(shown + " holds a link named " + name +
                               ", where the recording would write; choose an empty folder");
    }
    throw std::runtime_error(shown + " already holds a recording (" + name +
                             "); choose an empty folder");
  }
  // A read error also ends the loop, so without this test a folder read halfway would pass for one
  // without a recording.
  if (error) throw std::runtime_error("cannot read " + shown + ": " + error.message());
}

void HeadlessHost::Attach(platform::Machine& machine) {
  machine_ = &machine;
  machine.AttachChip(&chip_);
  if (!recordDirectory_) return;
  // Set before a frame sink is attached, because OnFrame uses it unchecked.
  progress_ = video::ProgressLine::ForStandardError(machine.config().timeLimit);
  if (options_.recordFormat != RecordFormat::kFolder) {
    // The sink gets a sample rate only when audio is wanted; an empty optional stands for a video
    // without sound.
    video_ = video::OpenVideoSink(
        *recordDirectory_, options_.recordFormat,
        options_.audio ? std::optional<int>(options_.audioRateHz) : std::nullopt);
    machine.AttachFrameSink(this);
    if (options_.audio) machine.AttachAudioSink(this, options_.audioRateHz, kAudioPeriodNs);
    return;
  }
  PrepareRecordDirectory();
  // The columns match the row OnFrame adds. The table grows in memory and reaches the disk only in
  // Finish.
  frameIndex_ = "frame\ttime_ns\tmode\thash\n";
  machine.AttachFrameSink(this);
  if (options_.audio) {
    // Comes after PrepareRecordDirectory, which makes the folder this file goes into.
    wav_ = std::make_unique<WavWriter>(*recordDirectory_ / kAudioName, options_.audioRateHz);
    machine.AttachAudioSink(this, options_.audioRateHz, kAudioPeriodNs);
  }
}

// Keeps a copy of the message, as the exception ends with its catch block, and lets Finish report
// it. Callers skip the video and frame work once the flag is set, so the first failure is the one
// reported. Needs machine_, which Attach sets before any sink.
void HeadlessHost::FailRecording(const std::exception& e) {
  recordingFailed_ = true;
  recordingError_ = e.what();
  machine_->RequestStop(kRecordingFailed);
}

void HeadlessHost::OnFrame(platform::VideoFrame& frame) {
  if (recordingFailed_) return;
  progress_->Update(frame.time);
  if (video_) {
    try {
      video_->OnFrame(frame);
    } catch (const std::exception& e) {
      FailRecording(e);
    }
    return;
  }
  const render::FrameSize size = render::NativeSize(frame.mode);
  // The buffer is kept between frames, so a frame of the same size needs no new allocation. It
  // must have its full size before RenderFrame fills it.
  frameIndices_.resize(static_cast<std::size_t>(size.width * size.height));
  const render::PaletteRgb8 palette = render::RenderFrame(frame, frameIndices_);
  try {
    capture::WriteIndexedPng(*recordDirectory_ / FrameName(framesWritten_), size.width, size.height,
                             frameIndices_, palette, capture::Existing::kRefuse);
  } catch (const std::exception& e) {
    FailRecording(e);
    return;
  }
  // Reached only once the PNG is written, and the count goes up after the row, so row n always
  // belongs to the file FrameName(n) names. Every mode other than 320x200 graphics is listed as
  // text.
  frameIndex_ += std::to_string(framesWritten_) + '\t' + std::to_string(frame.time) + '\t' +
                 (frame.mode == platform::VideoMode::kGraphics320x200 ? "13h" : "text") + '\t' +
                 render::HashText(render::PictureHash(frame)) + '\n';
  ++framesWritten_;
}

void HeadlessHost::OnAudio(std::span<const std::int16_t> samples, platform::Nanos) {
  if (wav_) wav_->Append(samples);
  // Attach makes either wav_ or video_, never both, so the samples go to one place.
  if (video_ && !recordingFailed_) {
    try {
      video_->OnAudio(samples);
    } catch (const std::exception& e) {
      FailRecording(e);
    }
  }
}

int HeadlessHost::FinishVideo(platform::Machine& machine, const RunEnd& end) {
  // A run cut short by a stop signal or the bound on machine time keeps no
  // video: the partial file goes.
  if (end.how != RunEnding::kProgramEnded && !recordingFailed_) {
    video_.reset();
    std::cerr << "intro: the run was cut short; " << capture::ShownPath(*options_.recordDirectory)
              << " was not written\n";
    return end.exitCode;
  }
  try {
    // Thrown again so that an earlier failure and one in finishing the file share the same
    // clean-up and message.
    if (recordingFailed_) throw std::runtime_error(recordingError_);
    if (options_.audio) machine.FlushAudio();
    video_->Finish(machine.Now());
  } catch (const std::exception& e) {
    video_.reset();
    std::cerr << "intro: the recording is incomplete and was removed: " << e.what() << '\n';
    // Not end.exitCode: a program that ended with 0 must not hide that its recording was lost.
    return 1;
  }
  char summary[160];
  std::snprintf(summary, sizeof summary, " (%llu frames, %.3f s",
                static_cast<unsigned long long>(video_->PicturesWritten()),
                static_cast<double>(machine.Now()) / platform::kNanosPerSecond);
  std::cerr << "intro: wrote " << video_->Target().string() << summary;
  if (options_.audio) {
    std::cerr << ", " << video_->SamplesWritten() << " samples at " << options_.audioRateHz
              << " Hz";
  }
  std::cerr << ")\n";
  return end.exitCode;
}

int HeadlessHost::Finish(platform::Machine& machine, const RunEnd& end) {
  // Ends the progress line before the summary goes to the same stream. Without a recording there
  // is none.
  if (progress_) progress_->End();
  char summary[120];
  // Nanoseconds become seconds here: 2500000000 is shown as 2.500 s.
  std::snprintf(summary, sizeof summary,
                "intro: headless run ended with exit code %d after %.3f s of machine time\n",
                end.exitCode, static_cast<double>(machine.Now()) / platform::kNanosPerSecond);
  std::cerr << summary;
  if (!recordDirectory_) return end.exitCode;
  if (video_) return FinishVideo(machine, end);
  const fs::path& dir = *recordDirectory_;
  const std::string shown = capture::ShownPath(dir);
  // A folder recording is complete when it holds frames.tsv, which is
  // written last; one cut short keeps the frames it has, and neither the
  // index, the screen nor the sound (whose partial file goes).
  if (end.how != RunEnding::kProgramEnded && !recordingFailed_) {
    wav_.reset();
    std::cerr << "intro: the run was cut short; the recording in " << shown
              << " is incomplete: it has no " << kFramesIndexName << '\n';
    return end.exitCode;
  }
  try {
    if (recordingFailed_) throw std::runtime_error(recordingError_);
    if (wav_) {
      // Audio arrives in steps of 20 ms, so part of a step may be pending at the end; it has to
      // reach the WAV file before Close.
      machine.FlushAudio();
      wav_->Close();
    }
    // The screen goes before the index: if it cannot be written, the throw skips the index and the
    // folder is not marked complete.
    capture::WriteWholeFile(dir / kScreenName, Bytes(DumpTextScreen(machine)),
                            capture::Existing::kRefuse);
    capture::WriteWholeFile(dir / kFramesIndexName, Bytes(frameIndex_), capture::Existing::kRefuse);
  } catch (const std::exception& e) {
    wav_.reset();
    std::cerr << "intro: the recording in " << shown << " is incomplete: it has no "
              << kFramesIndexName << ": " << e.what() << '\n';
    return 1;
  }
  if (wav_) {
    std::cerr << "intro: wrote " << (dir / kAudioName).string() << " (" << wav_->SampleCount()
              << " samples at " << options_.audioRateHz << " Hz)\n";
  }
  std::cerr << "intro: wrote " << framesWritten_ << " frames to " << (dir / "frame-*.png").string()
            << " with their times in " << (dir / kFramesIndexName).string() << '\n'
            << "intro: wrote " << (dir / kScreenName).string() << '\n';
  return end.exitCode;
}

}  // namespace hosts
