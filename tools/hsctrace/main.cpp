// SPDX-License-Identifier: GPL-2.0-or-later
// hsctrace: plays an HSC module through our player on the virtual clock and
// prints every register write and the status block, tick by tick.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "music/music_player.h"
#include "music/pc_player_platform.h"
#include "platform/devices/opl/recording_chip.h"
#include "platform/machine/machine.h"
#include "tools/hsctrace/module_file.h"

namespace {

// Arguments are checked first, so bad usage ends with 2 before the module is opened, and an
// unreadable module ends with 1 before any trace is printed. Then main steps the machine from one
// timer tick to the next. Register writes collect in the recording chip until TakeWrites turns
// them into text and empties it, so each output line holds only the writes since the line before.
// The trace goes to standard output and errors to standard error.
constexpr const char* kUsage = "Usage: hsctrace FILE.hsc [--ticks N]\n";

// Over fifteen hours of music at 18.2 ticks a second.
constexpr long long kMostTicks = 1'000'000;

void PrintHelp() {
  std::cout << kUsage
            << "Plays an HSC module through the intro's player on the virtual clock and prints\n"
               "what it does. The first line holds the word 'start' and the register writes\n"
               "that Start made; then one line per timer tick: the tick number from 0, each\n"
               "register write of the tick as RR=VV (hexadecimal, in the order made), a '|',\n"
               "and the 40 bytes of the status block after the tick as 80 hexadecimal digits.\n"
               "\n"
               "  --ticks N    ticks to play, 0 to 1000000 (default 300)\n"
               "  -h, --help   show this help\n"
               "\n"
               "FILE.hsc must be a regular file of less than 65536 bytes. Exit status: 0 when\n"
               "the trace is written; 1 when the module cannot be read or the output fails;\n"
               "2 for bad usage.\n";
}

int UsageError(const std::string& message) {
  std::cerr << "hsctrace: " << message << "\nTry 'hsctrace --help'.\n";
  return 2;
}

// Clearing the chip is part of the result: a second call for the same tick would return an empty
// string. Each item brings its own leading space, so 0x01 written to register 0x20 gives " 20=01",
// ready to follow a tick number.
std::string TakeWrites(platform::opl::RecordingChip& chip) {
  std::string text;
  for (const auto& write : chip.RegisterWrites()) {
    char item[8];
    std::snprintf(item, sizeof item, " %02X=%02X", write.reg, write.value);
    text += item;
  }
  chip.Clear();
  return text;
}

// Dumps the block in memory order, two digits a byte, so a change to the struct's layout changes
// the trace.
std::string StatusHex(const music::PlayerStatusBlock& status) {
  std::uint8_t bytes[sizeof status];
  std::memcpy(bytes, &status, sizeof status);
  std::string text;
  for (std::uint8_t b : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  long long ticks = 300;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      PrintHelp();
      return 0;
    }
    if (arg == "--ticks" || arg.rfind("--ticks=", 0) == 0) {
      std::string value;
      if (arg == "--ticks") {
        // The next argument is taken as the value even when it starts with a dash, so "--ticks -1"
        // gets the range message, not "unknown option".
        if (++i == argc) return UsageError("--ticks needs a number");
        value = argv[i];
      } else {
        value = arg.substr(8);
      }
      const char* end = value.data() + value.size();
      // Parsing stops at the first character that does not fit: "1e3" yields 1 with ptr at the
      // "e", which the test against end refuses.
      const auto [ptr, ec] = std::from_chars(value.data(), end, ticks);
      if (value.empty() || ec != std::errc() || ptr != end || ticks < 0 || ticks > kMostTicks) {
        return UsageError("--ticks needs a whole number from 0 to 1000000, not '" + value + "'");
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return UsageError("unknown option '" + arg + "'");
    } else if (file.empty()) {
      file = arg;
    } else {
      return UsageError("only one module at a time");
    }
  }
  if (file.empty()) return UsageError("no module given");

  std::vector<std::uint8_t> module;
  try {
    module = tools::ReadModuleFile(file);
  } catch (const std::exception& e) {
    std::cerr << "hsctrace: " << e.what() << "\n";
    return 1;
  }

  platform::VirtualClock clock;
  platform::Machine machine(clock, platform::MachineConfig{});
  platform::opl::RecordingChip chip;
  // Attached before Start, so that the writes Start makes are recorded for the "start" line.
  machine.AttachChip(&chip);
  music::PcPlayerPlatform playerPlatform(machine.pc());
  music::MusicPlayer player(playerPlatform);
  player.Start(module, /*polled=*/false, /*passOnTicks=*/false);
  std::cout << "start" << TakeWrites(chip) << "\n";

  music::PlayerStatusBlock status{};
  for (long long tick = 0; tick < ticks; ++tick) {
    machine.AdvanceTo(platform::PitTickTime(tick + 1));
    player.GetStatus(status);
    std::cout << tick << TakeWrites(chip) << " | " << StatusHex(status) << "\n";
  }
  player.Stop();
  std::cout.flush();
  // Buffered output may fail only at the flush, so the stream is tested after it.
  return std::cout ? 0 : 1;
}
