// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/render/scaling.h"

namespace hosts {

// The host's options. They never change what the program does; they choose
// where it runs, how it is shown and what is captured.
// What --record writes, by the name's extension.
enum class RecordFormat {
  kFolder,    // no extension: indexed PNG frames, a WAV and the text screen
  kMatroska,  // .mkv: lossless, indexed PNG pictures and FLAC
  kMp4,       // .mp4: H.264 and AAC, for sharing
};

struct Options {
  bool headless = false;
  std::optional<std::string> recordDirectory;  // a folder or a video file
  RecordFormat recordFormat = RecordFormat::kFolder;
  std::vector<double> keyAtSeconds;  // a key (Space) at each machine time
  std::optional<std::uint32_t> seed;
  double maxSeconds = 600.0;  // headless: bound on machine time
  int scale = 0;              // 0: pick from the desktop
  bool fullscreen = false;
  bool squarePixels = false;  // --aspect square
  render::Scaling scaling = render::Scaling::kSharp;
  bool scanLines = false;  // --crt
  bool audio = true;
  int audioRateHz = 48000;             // headless recordings; the window takes the device's rate
  std::string directory = ".";         // the program's current directory
  std::optional<std::string> keysOut;  // window: the key log to write
  std::optional<std::string> keysIn;   // either host: the key log to replay
};

struct ParseResult {
  Options options;
  enum class Action { kRun, kHelp, kVersion, kUsageError } action = Action::kRun;
  std::string error;  // for kUsageError: one line
};

ParseResult ParseOptions(int argc, const char* const* argv);
std::string HelpText(const std::string& programName);

// The format a recording's name asks for; nullopt for an extension that names
// no format we write (a folder's name takes none).
std::optional<RecordFormat> RecordFormatOf(std::string_view name);

}  // namespace hosts
