// hscwav: renders an HSC module through our player and OPL2 chip to a WAV
// file, on the virtual clock, for listening.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "music/machine_player_platform.h"
#include "music/music_player.h"
#include "platform/devices/opl/opl2_chip.h"
#include "platform/machine/machine.h"

namespace {

constexpr const char* kUsage =
    "Usage: hscwav FILE.hsc OUT.wav [--seconds N] [--rate HZ] [--force]\n";

void PrintHelp() {
  std::cout << kUsage
            << "Renders an HSC module through the intro's player and OPL2 chip to a mono\n"
               "16-bit WAV file, on the virtual clock (faster than real time).\n"
               "\n"
               "  --seconds N  length in seconds (default 60)\n"
               "  --rate HZ    sample rate, 8000 to 192000 (default 48000)\n"
               "  --force      overwrite OUT.wav if it exists\n"
               "  -h, --help   show this help\n";
}

int UsageError(const std::string& message) {
  std::cerr << "hscwav: " << message << "\nTry 'hscwav --help'.\n";
  return 2;
}

bool ParsePositive(const std::string& text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && errno == 0 && value > 0;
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
      long& target = arg == "--seconds" ? seconds : rateHz;
      if (!ParsePositive(argv[i], target)) {
        return UsageError(arg + " needs a positive whole number, not '" + argv[i] + "'");
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return UsageError("unknown option '" + arg + "'");
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return UsageError("give a module and the WAV file to write");
  if (rateHz < 8'000 || rateHz > 192'000) return UsageError("--rate must be 8000 to 192000 Hz");
  if (seconds > 3600) return UsageError("--seconds above an hour");
  const std::string& moduleFile = files[0];
  const std::string& wavFile = files[1];
  if (!force && std::filesystem::exists(wavFile)) {
    std::cerr << "hscwav: '" << wavFile << "' exists; --force overwrites it\n";
    return 1;
  }

  std::ifstream in(moduleFile, std::ios::binary);
  if (!in) {
    std::cerr << "hscwav: cannot open '" << moduleFile << "': " << std::strerror(errno) << "\n";
    return 1;
  }
  const std::vector<std::uint8_t> module{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};

  platform::VirtualClock clock;
  platform::Machine machine(clock, platform::MachineConfig{});
  platform::opl::Opl2Chip chip(rateHz);
  machine.AttachChip(&chip);
  music::MachinePlayerPlatform playerPlatform(machine);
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
    chip.RenderUntil(t, samples);
  }
  player.Stop();

  std::string wav = WavHeader(static_cast<std::uint32_t>(rateHz), samples.size());
  wav.reserve(wav.size() + samples.size() * 2);
  for (std::int16_t s : samples) PutLe(wav, static_cast<std::uint16_t>(s), 2);
  std::ofstream out(wavFile, std::ios::binary | std::ios::trunc);
  out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
  out.close();
  if (!out) {
    std::cerr << "hscwav: writing '" << wavFile << "' failed: " << std::strerror(errno) << "\n";
    std::filesystem::remove(wavFile);
    return 1;
  }
  std::cerr << wavFile << "\n";
  return 0;
}
