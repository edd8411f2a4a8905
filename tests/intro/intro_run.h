// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/files/posix_file_system.h"
#include "intro/intro.h"
#include "platform/machine/program_start.h"
#include "tests/support/scratch_directory.h"

namespace intro::testing {

// A whole run of the intro on the virtual clock, in a directory of its own,
// with keys at chosen machine times and a look at every frame.
class IntroRun {
 public:
  struct Frame {
    platform::VideoFrame video;
    // The effect's state while the frame is scanned out: what it composed last.
    std::uint8_t bandRow = 0;
    std::int16_t lensX = 0;
    std::int16_t lensY = 0;
    std::uint16_t bluePhase = 0;
  };

  // On the virtual clock, unless a clock is given.
  explicit IntroRun(const std::filesystem::path& directory, std::uint32_t seed = 1,
                    double maxSeconds = 120, platform::Clock* clock = nullptr)
      : disk_(directory.string()),
        machine_(clock != nullptr ? *clock : clock_, Config(seed, maxSeconds)) {
    machine_.AttachDisk(&disk_);
    machine_.AttachTerminal(&standardOutput_);
    machine_.AttachFrameSink(&sink_);
    sink_.run = this;
  }

  // The key (the space bar unless given) pressed and let go at `seconds`.
  void KeyAt(double seconds, platform::ScanCode key = platform::keys::kSpace) {
    machine_.ScheduleKeyPress(static_cast<platform::Nanos>(seconds * platform::kNanosPerSecond),
                              key);
  }
  // Keeps only the frames this accepts (all of them when unset).
  void KeepFrames(std::function<bool(const platform::VideoFrame&)> keep) {
    keep_ = std::move(keep);
  }

  // Runs to the end; returns the exit code.
  int Run() {
    program_ = std::make_unique<Intro>(machine_.pc());
    return platform::RunProgram(machine_, [this](platform::Pc&) { program_->Run(); });
  }

  platform::Machine& machine() { return machine_; }
  const Intro& program() const { return *program_; }
  const std::vector<Frame>& frames() const { return frames_; }
  std::string standardOutput() const { return standardOutput_.str(); }

  std::uint8_t Char(int column, int row) {  // 1-based
    return machine_.TextMemory()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
  }
  std::uint8_t Attr(int column, int row) {
    return machine_.TextMemory()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
  }

 private:
  static platform::MachineConfig Config(std::uint32_t seed, double maxSeconds) {
    platform::MachineConfig config;
    config.fixedSeed = true;
    config.seed = seed;
    config.timeLimit = static_cast<platform::Nanos>(maxSeconds * platform::kNanosPerSecond);
    return config;
  }

  struct Sink : platform::FrameSink {
    IntroRun* run = nullptr;
    void OnFrame(platform::VideoFrame& frame) override {
      if (run->keep_ && !run->keep_(frame)) return;
      Frame kept{frame};
      if (run->program_) {
        const MagnifierEffect& effect = run->program_->effect();
        kept.bandRow = effect.BandRow;
        kept.lensX = effect.LensX;
        kept.lensY = effect.LensY;
        kept.bluePhase = effect.BluePhase;
      }
      run->frames_.push_back(std::move(kept));
    }
  };

  hosts::PosixFileSystem disk_;
  platform::VirtualClock clock_;
  platform::Machine machine_;
  std::ostringstream standardOutput_;
  Sink sink_;
  std::function<bool(const platform::VideoFrame&)> keep_;
  std::vector<Frame> frames_;
  std::unique_ptr<Intro> program_;
};

}  // namespace intro::testing
