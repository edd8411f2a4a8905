// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/devices/opl/opl_chip.h"
#include "platform/devices/vga/frame.h"

namespace hosts::sdl {

// Timings that benchmarks and the window's end-to-end tests ask for, with
// INTRO_SDL_TRACE=DIR in the environment, written into DIR:
// - frames.tsv, a line as each frame is done with, so that a test can wait
//   for the window to show what it looks for: each frame's number, mode,
//   machine time, the wall time when the host was done with it, the
//   process's CPU time then, whether it was presented (an unchanged picture
//   is not drawn again) and the hash of the picture it shows
//   (render::PictureHash, as in a headless recording's frames.tsv, so that a
//   replay can be compared with the window frame by frame);
// and, kept in memory while the program runs and written at the end:
// - audio.tsv: each hand-over of sound: machine time, frames waiting in the
//   device's queue, frames queued, the pacer's ratio, resets so far;
// - opl.tsv: the chip's port writes and the renders of its sound (one at
//   each hand-over) with machine times, so that the cost of the chip and its
//   sound card can be measured apart from the program;
// - window.tsv: the window's place and size, the sound's rate (0: silent)
//   and how the picture was drawn.
// Frame is called on the window's thread, Audio and the watched chip on the
// machine's; each writes only its own files' text, and Write comes once both
// threads are done.
class Trace {
 public:
  static std::optional<std::filesystem::path> DirectoryFromEnvironment();
  // Throws std::runtime_error when the folder or frames.tsv cannot be made.
  explicit Trace(std::filesystem::path directory);

  // `pictureHash`: the frame's render::PictureHash.
  void Frame(const platform::VideoFrame& frame, std::uint64_t pictureHash, platform::Nanos wallNs,
             bool presented);
  // Each hand-over of sound, just after the render it notes.
  void Audio(platform::Nanos until, std::size_t queuedFrames, std::size_t framesQueued,
             double ratio, std::uint64_t resets);
  platform::OplChip& Watch(platform::OplChip& chip);
  // Throws std::runtime_error when the files cannot be written.
  void Write(SDL_Window* window, const std::string& drawing, int audioRateHz);

 private:
  // Passes everything on to the real chip and notes the port writes.
  class WatchedChip final : public platform::OplChip {
   public:
    explicit WatchedChip(std::ostringstream& log) : log_(log) {}
    void Attach(platform::OplChip& chip) { chip_ = &chip; }
    void WritePort(std::uint16_t port, std::uint8_t value, platform::Nanos at) override;
    std::uint8_t ReadPort(std::uint16_t port, platform::Nanos at) override;
    void RenderSamples(std::int64_t end, std::vector<std::int16_t>& out) override;

   private:
    std::ostringstream& log_;
    platform::OplChip* chip_ = nullptr;
  };

  std::filesystem::path directory_;
  std::ofstream frames_;
  std::ostringstream audio_;
  std::ostringstream opl_;
  WatchedChip chip_{opl_};
};

}  // namespace hosts::sdl
