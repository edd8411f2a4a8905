// SPDX-License-Identifier: GPL-2.0-or-later
// hscwav: renders an HSC module through our player and OPL2 chip to a WAV
// file, on the virtual clock, for listening.
#include <charconv>
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/base/stop_signals.h"
#include "hosts/capture/wav_writer.h"
#include "music/music_player.h"
#include "music/pc_player_platform.h"
#include "platform/devices/opl/opl2_chip.h"
#include "platform/devices/sound_card/output_stage.h"
#include "platform/machine/machine.h"
#include "tools/hsctrace/module_file.h"

namespace {

constexpr const char* kUsage =
    "Usage: hscwav FILE.hsc OUT.wav [--seconds N] [--rate HZ] [--force]\n";

// An hour at the highest rate is a WAV file of 1.4 GB, written as it is
// rendered.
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
               "  --force      replace OUT.wav if it is a regular file\n"
               "  -h, --help   show this help\n"
               "\n"
               "FILE.hsc must be a regular file of less than 65536 bytes. OUT.wav is written\n"
               "as OUT.wav.part and named when it is complete. Without --force, anything\n"
               "named OUT.wav (a file, a link) is refused; with it, only a regular file is\n"
               "replaced. A stop (Ctrl+C, a kill, a hang-up) or a failed write removes the\n"
               "partial file and nothing else. Exit status: 0 when the WAV file is written;\n"
               "1 when the module cannot be read or OUT.wav cannot be written; 2 for bad\n"
               "usage; 128 + the signal's number when stopped.\n";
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

// Set by the stop signals: the render ends and its partial file goes.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signal) { stopSignal = signal; }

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
  // A file a killed run leaves is its partial one, never one under its name
  // that looks whole.
  hosts::InstallStopHandlers(OnStopSignal);
  std::signal(SIGXFSZ, SIG_IGN);

  std::vector<std::uint8_t> module;
  try {
    module = tools::ReadModuleFile(moduleFile);
  } catch (const std::exception& e) {
    std::cerr << "hscwav: " << e.what() << "\n";
    return 1;
  }

  // Made (or refused) before the render rather than after it: without
  // --force nothing may stand at the name, with it only a regular file,
  // which is replaced when the WAV file is complete.
  std::optional<hosts::WavWriter> wav;
  try {
    wav.emplace(wavFile, static_cast<int>(rateHz),
                force ? hosts::capture::Existing::kReplaceFile : hosts::capture::Existing::kRefuse);
  } catch (const std::exception& e) {
    std::cerr << "hscwav: " << e.what() << (force ? "\n" : " (--force replaces a regular file)\n");
    return 1;
  }

  platform::VirtualClock clock;
  platform::Machine machine(clock, platform::MachineConfig{});
  platform::opl::Opl2Chip chip;
  platform::sound_card::OutputStage card(chip, static_cast<int>(rateHz));
  machine.AttachChip(&chip);
  music::PcPlayerPlatform playerPlatform(machine.pc());
  music::MusicPlayer player(playerPlatform);
  player.Start(module, /*polled=*/false, /*passOnTicks=*/false);

  // Written as it is rendered, a step at a time: the memory it takes does
  // not grow with the length.
  const platform::Nanos end = seconds * platform::kNanosPerSecond;
  std::vector<std::int16_t> samples;
  constexpr platform::Nanos kStepNs = 20 * platform::kNanosPerMillisecond;
  for (platform::Nanos t = kStepNs; t <= end && stopSignal == 0; t += kStepNs) {
    machine.AdvanceTo(t);
    samples.clear();
    card.RenderUntil(t, samples);
    wav->Append(samples);
  }
  player.Stop();
  if (const int signal = stopSignal; signal != 0) {
    wav.reset();
    std::cerr << "hscwav: stopped; '" << wavFile << "' was not written\n";
    return 128 + signal;
  }
  try {
    wav->Close();
  } catch (const std::exception& e) {
    std::cerr << "hscwav: " << e.what() << "\n";
    return 1;
  }
  std::cerr << wavFile << "\n";
  return 0;
}
