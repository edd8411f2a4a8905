// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/sdl_trace.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "hosts/render/picture_hash.h"

namespace hosts::sdl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTraceVariable = "INTRO_SDL_TRACE";

// Counts the CPU time of all the process's threads together, the machine's as well as the
// window's.
platform::Nanos ProcessCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<platform::Nanos>(ts.tv_sec) * platform::kNanosPerSecond + ts.tv_nsec;
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  // Checked after the close, because buffered text may fail to reach the disk only then.
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::optional<fs::path> Trace::DirectoryFromEnvironment() {
  const char* value = std::getenv(kTraceVariable);
  // An empty variable counts as unset, so tracing stays off.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

Trace::Trace(fs::path directory) : directory_(std::move(directory)) {
  std::error_code error;
  // A folder that is already there is no error, but its old trace files are overwritten.
  fs::create_directories(directory_, error);
  if (error) {
    throw std::runtime_error("cannot create the trace folder " + directory_.string() + ": " +
                             error.message());
  }
  frames_.open(directory_ / "frames.tsv", std::ios::binary | std::ios::trunc);
  // Flushed at once, so that an unwritable file is reported before the run and not after it.
  frames_ << "frame\tmode\tmachine_ns\twall_ns\tcpu_ns\tpresented\thash\n" << std::flush;
  if (!frames_) throw std::runtime_error("cannot write " + (directory_ / "frames.tsv").string());
  audio_ << "machine_ns\tqueued_frames\tadded_frames\tratio\tresets\n";
  opl_ << "call\tmachine_ns\tport\tvalue\n";
}

// Each line is flushed for readers that follow the file during the run. A failed write is not
// reported here; the stream keeps its error state until Write checks it.
void Trace::Frame(const platform::VideoFrame& frame, std::uint64_t pictureHash,
                  platform::Nanos wallNs, bool presented) {
  frames_ << frame.number << '\t'
          << (frame.mode == platform::VideoMode::kGraphics320x200 ? "13h" : "text") << '\t'
          << frame.time << '\t' << wallNs << '\t' << ProcessCpuNs() << '\t' << (presented ? 1 : 0)
          << '\t' << render::HashText(pictureHash) << '\n'
          << std::flush;
}

void Trace::Audio(platform::Nanos until, std::size_t queuedFrames, std::size_t framesQueued,
                  double ratio, std::uint64_t resets) {
  // Marks the render in the chip's log, in order with the port writes around it. The zeros only
  // fill the port and value columns.
  opl_ << "R\t" << until << "\t0\t0\n";
  audio_ << until << '\t' << queuedFrames << '\t' << framesQueued << '\t' << ratio << '\t' << resets
         << '\n';
}

// Only calls made through the returned chip are logged, so the caller must use it in place of its
// own. It is a member of this trace, and both it and the real chip must outlive that use.
platform::OplChip& Trace::Watch(platform::OplChip& chip) {
  chip_.Attach(chip);
  return chip_;
}

void Trace::WatchedChip::WritePort(std::uint16_t port, std::uint8_t value, platform::Nanos at) {
  // Without the cast to int the stream would print the byte as a character.
  log_ << "W\t" << at << '\t' << port << '\t' << static_cast<int>(value) << '\n';
  chip_->WritePort(port, value, at);
}

std::uint8_t Trace::WatchedChip::ReadPort(std::uint16_t port, platform::Nanos at) {
  return chip_->ReadPort(port, at);
}

// Not logged here: Audio notes the render, with its machine time.
void Trace::WatchedChip::RenderSamples(std::int64_t end, std::vector<std::int16_t>& out) {
  chip_->RenderSamples(end, out);
}

// Reads the text that both threads have built up without a lock, so it must wait until they are
// done.
void Trace::Write(SDL_Window* window, const std::string& drawing, int audioRateHz) {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSizeInPixels(window, &width, &height);
  // Closing flushes the last lines, and the check then also catches a write that failed during the
  // run. In that case the other files are not written.
  frames_.close();
  if (!frames_) throw std::runtime_error("cannot write " + (directory_ / "frames.tsv").string());
  WriteFile(directory_ / "audio.tsv", audio_.str());
  WriteFile(directory_ / "opl.tsv", opl_.str());
  WriteFile(directory_ / "window.tsv",
            "x\ty\twidth\theight\taudio_hz\tdrawing\n" + std::to_string(x) + '\t' +
                std::to_string(y) + '\t' + std::to_string(width) + '\t' + std::to_string(height) +
                '\t' + std::to_string(audioRateHz) + '\t' + drawing + '\n');
}

}  // namespace hosts::sdl
