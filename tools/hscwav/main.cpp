// SPDX-License-Identifier: GPL-2.0-or-later
// hscwav: renders an HSC module through our player and OPL2 chip to a WAV
// file, on the virtual clock, for listening.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "music/music_player.h"
#include "music/pc_player_platform.h"
#include "platform/devices/opl/opl2_chip.h"
#include "platform/devices/sound_card/output_stage.h"
#include "platform/machine/machine.h"
#include "tools/hsctrace/module_file.h"

namespace {

constexpr const char* kUsage =
    "Usage: hscwav FILE.hsc OUT.wav [--seconds N] [--rate HZ] [--force]\n";

// The render is held in memory whole: an hour at the highest rate is 1.4 GB.
constexpr long kMostSeconds = 3600;
constexpr long kLowestRateHz = 8'000;
constexpr long kHighestRateHz = 192'000;

void PrintHelp() {
  std::cout << kUsage
            << "Renders an HSC module through the intro's player and OPL2 chip to a mono\n"
               "16-bit WAV file, on the virtual clock (faster than real time).\n"
               "\n"
               "  --seconds N  length in seconds, 1 to 3600 (default 60)\n"
               "  --rate HZ    sample rate, 8000 to 192000 (default 48000)\n"
               "  --force      overwrite OUT.wav if it exists\n"
               "  -h, --help   show this help\n"
               "\n"
               "FILE.hsc must be a regular file of less than 65536 bytes. Without --force,\n"
               "OUT.wav is made new: a file or a link of that name is refused. Exit status:\n"
               "0 when the WAV file is written; 1 when the module cannot be read or OUT.wav\n"
               "cannot be written; 2 for bad usage.\n";
}

int UsageError(const std::string& message) {
  std::cerr << "hscwav: " << message << "\nTry 'hscwav --help'.\n";
  return 2;
}

bool ParseWhole(std::string_view text, long least, long most, long& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end && value >= least && value <= most;
}

// Writes the whole file. Without `force` it is made new, never over a file or
// through a link (O_EXCL), so a name that appeared during the render is left
// alone. Says why not on standard error.
bool WriteWav(const std::string& path, const std::string& wav, bool force) {
  const int flags = force ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC
                          : O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    const int openError = errno;
    std::cerr << "hscwav: cannot create '" << path << "': " << std::strerror(openError)
              << (openError == EEXIST ? "; --force overwrites it\n" : "\n");
    return false;
  }
  std::string_view rest = wav;
  int error = 0;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) {
    std::cerr << "hscwav: writing '" << path << "' failed: " << std::strerror(error) << "\n";
    // The file is this run's (or, with --force, already cut short).
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return false;
  }
  return true;
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string WavHeader(std::uint32_t rateHz, std::size_t samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples * 2);
  std::string h = "RIFF";
  PutLe(h, 36 + dataBytes, 4);
  h += "WAVEfmt ";
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);  // PCM
  PutLe(h, 1, 2);  // mono
  PutLe(h, rateHz, 4);
  PutLe(h, rateHz * 2, 4);
  PutLe(h, 2, 2);
  PutLe(h, 16, 2);
  h += "data";
  PutLe(h, dataBytes, 4);
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  long seconds = 60;
  long rateHz = 48'000;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      PrintHelp();
      return 0;
    }
    if (arg == "--force") {
      force = true;
    } else if (arg == "--seconds" || arg == "--rate") {
      if (++i == argc) return UsageError(arg + " needs a number");
      const bool isSeconds = arg == "--seconds";
      // The chip's resampler takes the rates a sound card has.
      const long least = isSeconds ? 1 : kLowestRateHz;
      const long most = isSeconds ? kMostSeconds : kHighestRateHz;
      if (!ParseWhole(argv[i], least, most, isSeconds ? seconds : rateHz)) {
        return UsageError(arg + " needs a whole number from " + std::to_string(least) + " to " +
                          std::to_string(most) + ", not '" + argv[i] + "'");
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return UsageError("unknown option '" + arg + "'");
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return UsageError("give a module and the WAV file to write");
  const std::string& moduleFile = files[0];
  const std::string& wavFile = files[1];
  // Told before the render rather than after it; a link counts, even one that
  // points nowhere, since writing would create or replace its target.
  std::error_code ignored;
  if (!force && std::filesystem::exists(std::filesystem::symlink_status(wavFile, ignored))) {
    std::cerr << "hscwav: '" << wavFile << "' exists; --force overwrites it\n";
    return 1;
  }

  std::vector<std::uint8_t> module;
  try {
    module = tools::ReadModuleFile(moduleFile);
  } catch (const std::exception& e) {
    std::cerr << "hscwav: " << e.what() << "\n";
    return 1;
  }

  platform::VirtualClock clock;
  platform::Machine machine(clock, platform::MachineConfig{});
  platform::opl::Opl2Chip chip;
  platform::sound_card::OutputStage card(chip, rateHz);
  machine.AttachChip(&chip);
  music::PcPlayerPlatform playerPlatform(machine.pc());
  music::MusicPlayer player(playerPlatform);
  player.Start(module, /*polled=*/false, /*passOnTicks=*/false);

  const platform::Nanos end = seconds * platform::kNanosPerSecond;
  // The length is known before the first sample: one allocation, filled in
  // place, however long the render.
  std::vector<std::int16_t> samples;
  samples.reserve(
      static_cast<std::size_t>(platform::ScaleExact(end, rateHz, platform::kNanosPerSecond)));
  constexpr platform::Nanos kStepNs = 20 * platform::kNanosPerMillisecond;
  for (platform::Nanos t = kStepNs; t <= end; t += kStepNs) {
    machine.AdvanceTo(t);
    card.RenderUntil(t, samples);
  }
  player.Stop();

  std::string wav = WavHeader(static_cast<std::uint32_t>(rateHz), samples.size());
  wav.reserve(wav.size() + samples.size() * 2);
  for (std::int16_t s : samples) PutLe(wav, static_cast<std::uint16_t>(s), 2);
  if (!WriteWav(wavFile, wav, force)) return 1;
  std::cerr << wavFile << "\n";
  return 0;
}
