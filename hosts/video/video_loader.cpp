// SPDX-License-Identifier: GPL-2.0-or-later
#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/video/video_sink.h"

namespace hosts::video {
namespace {

namespace fs = std::filesystem;

// Beside the program (as in the build), then where an install puts it,
// relative to the program's folder (INTRO_VIDEO_MODULE_FROM_BIN).
std::vector<fs::path> ModulePlaces() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {INTRO_VIDEO_MODULE};
  const fs::path folder = program.parent_path();
  return {folder / INTRO_VIDEO_MODULE, folder / INTRO_VIDEO_MODULE_FROM_BIN / INTRO_VIDEO_MODULE};
}

OpenVideoSinkFunction LoadModule() {
  // Loaded once and kept: its libraries' threads and tables live to the end.
  static OpenVideoSinkFunction open = nullptr;
  if (open != nullptr) return open;
  std::string failures;
  for (const fs::path& place : ModulePlaces()) {
    std::error_code error;
    if (!fs::exists(place, error)) continue;
    void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      failures += std::string("; ") + dlerror();
      continue;
    }
    open = reinterpret_cast<OpenVideoSinkFunction>(dlsym(module, kOpenVideoSinkSymbol));
    if (open != nullptr) return open;
    failures += "; " + place.string() + " has no " + kOpenVideoSinkSymbol;
  }
  throw std::runtime_error(std::string("cannot record a video: the video module ") +
                           INTRO_VIDEO_MODULE + " did not load" +
                           (failures.empty() ? " (it is not installed)" : failures));
}

}  // namespace

std::unique_ptr<VideoSink> OpenVideoSink(const std::filesystem::path& target, RecordFormat format,
                                         std::optional<int> audioRateHz) {
  std::unique_ptr<VideoSink> sink;
  LoadModule()(target, format, audioRateHz, sink);
  return sink;
}

}  // namespace hosts::video
