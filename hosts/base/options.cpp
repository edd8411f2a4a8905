// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/base/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string_view>

namespace hosts {
namespace {

// Turns the command line into an Options value, or into a request for help, the version or a usage
// error. ParseOptions walks the arguments once, and the first bad one ends the walk with a
// one-line message. Numbers go through ParseNumber, and times through ParseSeconds, which adds the
// range test. Rules that involve two options wait until the walk is over, so the order of the
// options does not matter to them. RecordFormatOf decides from a name alone and does not look at
// the disk.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text has to be the number: "12x" stops at the x, leaving ptr short of end, and an
  // empty text is an error from from_chars itself. A value too large for T fails as well.
  return ec == std::errc() && ptr == end;
}

// Machine times are whole nanoseconds in 64 bits. Far beyond this range a
// time does not convert to them at all, and a bound below a nanosecond would
// round down to 0, which the timeline takes for no bound; a millisecond and
// about eleven days leave room on both sides.
constexpr double kLatestSeconds = 1'000'000.0;
constexpr double kShortestBoundSeconds = 0.001;

// Both ends of the range are included. The out value may already be overwritten when the answer is
// false, so callers parse into a local and store it in the options only on success.
bool ParseSeconds(std::string_view text, double least, double& out) {
  // from_chars for double is fine in libstdc++ 12. It takes "inf" and "nan"
  // too; the range test refuses them (NaN fails every comparison).
  if (!ParseNumber(text, out)) return false;
  return out >= least && out <= kLatestSeconds;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Only the last component's final dot counts, in either letter case: "take.MKV" gives Matroska,
// "v1.2/take" a folder, and "take.avi" nullopt. A name that ends in a dot has the extension "."
// and gives nullopt too.
std::optional<RecordFormat> RecordFormatOf(std::string_view name) {
  const std::string extension = LowerCase(std::filesystem::path(name).extension().string());
  if (extension.empty()) return RecordFormat::kFolder;
  if (extension == ".mkv") return RecordFormat::kMatroska;
  if (extension == ".mp4") return RecordFormat::kMp4;
  return std::nullopt;
}

// The limits and defaults in this text are written out by hand. They have to change together with
// the checks in ParseOptions and the initial values in Options.
std::string HelpText(const std::string& programName) {
  return "Usage: " + programName +
         " [OPTION]...\n"
         "Runs the intro: a typed banner while the music is prepared, a picture with a\n"
         "gliding lens and nine level bars until a key is pressed, then the credits.\n"
         "\n"
         "Window (default):\n"
         "  --fullscreen          start in fullscreen (Alt+Enter or F11 toggles)\n"
         "  --scale N             window size N x 640x480, N from 1 to 16 (default: the\n"
         "                        largest that fits)\n"
         "  --aspect 4:3|square   shape of the picture (default 4:3, as on the monitor)\n"
         "  --scaling sharp|integer|nearest\n"
         "                        sharp (default): every pixel the same size, filling the\n"
         "                        picture; integer: exact whole multiples in black bars,\n"
         "                        one size for text and graphics; nearest: plain nearest\n"
         "                        neighbour\n"
         "  --crt                 the monitor's 400 scan lines, as bright as without them,\n"
         "                        where the picture has 800 rows or more\n"
         "  --no-audio            run silent\n"
         "  Keys: Ctrl+F5 saves a screenshot; every other key goes to the intro.\n"
         "\n"
         "Headless (virtual clock, exact and faster than real time):\n"
         "  --headless            run without a window or sound device\n"
         "  --record DIR          write every frame as an indexed PNG, the audio as a\n"
         "                        WAV file and the final text screen into DIR; a DIR\n"
         "                        holding a recording's files, or links by their\n"
         "                        names, is refused\n"
         "  --record FILE.mkv     the whole run as one lossless video (indexed PNG, FLAC)\n"
         "  --record FILE.mp4     the whole run as a video for sharing (H.264 and AAC)\n"
         "                        (a recording goes on 2 s past the intro's end: the\n"
         "                        screen it leaves, with DOS's prompt below)\n"
         "  --max-time SECONDS    end a run that goes on longer: 0.001 to 1000000\n"
         "                        seconds of machine time (default 600)\n"
         "  --rate HZ             sample rate of the recorded audio, 8000 to 192000\n"
         "                        (default 48000)\n"
         "\n"
         "Both:\n"
         "  --key-at SECONDS      press Space at this machine time, 0 to 1000000\n"
         "                        (repeatable)\n"
         "  --keys FILE           replay the seed and keys of a key log\n"
         "  --keys-out FILE       window: write the seed and every key pressed to FILE\n"
         "  --seed N              seed the random numbers with N instead of the time of day\n"
         "  --dir DIR             the intro's current directory (default: this one)\n"
         "  -h, --help            show this help and exit\n"
         "  -V, --version         show the version and exit\n"
         "\n"
         "Exit status: 0 after the credits or when the window is closed; the run-time\n"
         "error number after a fatal error of the intro, which it reports on standard\n"
         "output; 1 when the host fails; 2 for bad usage, reported on standard error\n"
         "before the intro starts (run-time error 2, file not found, exits with 2 as\n"
         "well); 130 after Ctrl+C, 143 after a kill (SIGTERM), 129 after a hang-up.\n";
}

ParseResult ParseOptions(int argc, const char* const* argv) {
  ParseResult result;
  Options& options = result.options;
  // Returns a copy of the result, so a branch can refuse and leave in one statement. Options read
  // before the error stay in that copy; the action tells the caller not to run with them.
  auto fail = [&](std::string message) {
    result.action = ParseResult::Action::kUsageError;
    result.error = std::move(message);
    return result;
  };
  std::string headlessOnly;  // a headless option seen, to be refused without --headless
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasInlineValue = false;
    if (arg.starts_with("--")) {
      // Splits at the first equals sign only: "--dir=a=b" becomes "--dir" with the value "a=b".
      // Short options are not split, so "-h=1" stays whole and ends as an unknown option.
      if (const auto eq = arg.find('='); eq != std::string_view::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInlineValue = true;
      }
    }
    // Call this at most once for an option, since without an inline value it moves i past the next
    // argument. That argument is taken whatever it looks like, even with leading dashes. An inline
    // value may be empty, as in "--dir=", which is why the text options test for that themselves.
    auto needValue = [&]() -> bool {
      if (hasInlineValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    const std::string name(arg);
    // Help and version return at once, so later arguments are not read and the checks after the
    // loop do not run.
    if (arg == "-h" || arg == "--help") {
      result.action = ParseResult::Action::kHelp;
      return result;
    } else if (arg == "-V" || arg == "--version") {
      result.action = ParseResult::Action::kVersion;
      return result;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--no-audio") {
      options.audio = false;
    } else if (arg == "--crt") {
      options.scanLines = true;
    } else if (arg == "--record") {
      if (!needValue() || value.empty()) {
        return fail("option '--record' needs a directory, a .mkv or a .mp4 file");
      }
      const auto format = RecordFormatOf(value);
      // path(".mkv") has no extension: that would be a hidden folder.
      const std::string file = LowerCase(std::filesystem::path(value).filename().string());
      if (file == ".mkv" || file == ".mp4") {
        return fail("option '--record' needs a name before '" + file + "', not '" +
                    std::string(value) + "'");
      }
      if (!format) {
        return fail(
            "option '--record' writes a folder (a name without extension), a .mkv or a "
            ".mp4 file, not '" +
            std::string(value) + "'");
      }
      // Name and format are set together, so when the option is repeated the last one replaces
      // both.
      options.recordDirectory = std::string(value);
      options.recordFormat = *format;
    } else if (arg == "--keys" || arg == "--keys-out") {
      if (!needValue() || value.empty()) return fail("option '" + name + "' needs a file name");
      (arg == "--keys" ? options.keysIn : options.keysOut) = std::string(value);
    } else if (arg == "--dir") {
      if (!needValue() || value.empty()) return fail("option '--dir' needs a directory");
      options.directory = std::string(value);
    } else if (arg == "--key-at") {
      double seconds = 0;
      if (!needValue() || !ParseSeconds(value, 0.0, seconds)) {
        return fail("option '--key-at' needs a time from 0 to 1000000 seconds, such as 12.5");
      }
      // Repeats add up here, in the order given and without sorting, whereas a repeated --seed or
      // --rate keeps only its last value.
      options.keyAtSeconds.push_back(seconds);
    } else if (arg == "--max-time") {
      double seconds = 0;
      if (!needValue() || !ParseSeconds(value, kShortestBoundSeconds, seconds)) {
        return fail("option '--max-time' needs a time from 0.001 to 1000000 seconds");
      }
      options.maxSeconds = seconds;
    } else if (arg == "--seed") {
      std::uint32_t seed = 0;
      // Parsing into an unsigned 32-bit type does the range check: "-1" is refused for its sign
      // and "4294967296" for overflow.
      if (!needValue() || !ParseNumber(value, seed)) {
        return fail("option '--seed' needs a whole number from 0 to 4294967295");
      }
      options.seed = seed;
    } else if (arg == "--scale") {
      int scale = 0;
      // The bounds are tested last, once the number is known to have parsed.
      if (!needValue() || !ParseNumber(value, scale) || scale < 1 || scale > 16) {
        return fail("option '--scale' needs a whole number from 1 to 16");
      }
      options.scale = scale;
    } else if (arg == "--rate") {
      int rate = 0;
      if (!needValue() || !ParseNumber(value, rate) || rate < 8000 || rate > 192000) {
        return fail("option '--rate' needs a sample rate from 8000 to 192000");
      }
      options.audioRateHz = rate;
    } else if (arg == "--aspect") {
      if (!needValue() || (value != "4:3" && value != "square")) {
        return fail("option '--aspect' takes 4:3 or square");
      }
      options.squarePixels = value == "square";
    } else if (arg == "--scaling") {
      if (!needValue() || (value != "sharp" && value != "integer" && value != "nearest")) {
        return fail("option '--scaling' takes sharp, integer or nearest");
      }
      // The check above has let just three words through, so the last case can only be "nearest".
      options.scaling = value == "sharp"     ? render::Scaling::kSharp
                        : value == "integer" ? render::Scaling::kInteger
                                             : render::Scaling::kNearest;
    } else {
      // An inline value is already cut off here: "--foo=3" is reported as '--foo'.
      return fail(arg.starts_with("-") ? "unknown option '" + name + "'"
                                       : "unexpected argument '" + name + "'");
    }
    // The flags never call needValue, so a value such as in "--crt=1" would go unnoticed without
    // this test. A new option that takes no value has to be added to this list.
    if (hasInlineValue &&
        (arg == "--headless" || arg == "--fullscreen" || arg == "--no-audio" || arg == "--crt")) {
      return fail("option '" + name + "' takes no value");
    }
    // Only noted here, because --headless may still follow: "--rate 44100 --headless" is accepted.
    // With several such options the message names the last.
    if (arg == "--record" || arg == "--max-time" || arg == "--rate") headlessOnly = name;
  }
  if (options.keysOut && options.headless) {
    return fail("option '--keys-out' goes with the window (a headless run's keys are given)");
  }
  // This tests whether a seed was given, not its value, so "--seed 0" conflicts with --keys as
  // well.
  if (options.keysIn && options.seed) {
    return fail("option '--keys' takes the seed from its key log; leave out '--seed'");
  }
  if (!headlessOnly.empty() && !options.headless) {
    return fail("option '" + headlessOnly +
                "' goes with --headless (recordings run on the virtual clock)");
  }
  return result;
}

}  // namespace hosts
