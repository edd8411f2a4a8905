// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/keylog/key_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>

namespace hosts {
namespace {

// Splits at spaces, tabs and carriage returns, so a log with CRLF line ends reads the same. The
// words are views into `line` and are valid only as long as its text.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    // With no separator left the search gives npos, the largest size_t, and min turns that into
    // the end of the line.
    const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// True only when the whole text is one number in range. "12x" stops at the x, an empty text has no
// digits, and from_chars takes no leading space, '+' or "0x". A minus sign is accepted only for
// signed types. `out` may be changed even when the result is false, as "12x" stores 12.
template <typename T>
bool ParseWhole(std::string_view text, T& out, int base = 10) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
  return ec == std::errc() && ptr == end;
}

// A piece of a line as a message shows it: control characters and bytes
// past ASCII escaped (a terminal takes no orders from a key log), a long one
// cut short.
std::string Shown(std::string_view text) {
  constexpr std::size_t kLongestShown = 60;
  std::string shown;
  for (const char c : text.substr(0, kLongestShown)) {
    // A plain char may be signed; without the cast a byte such as EF would be negative and print
    // as FFFFFFEF.
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so that \x1B in a message always means the byte and never four
    // characters of the log.
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  if (text.size() > kLongestShown) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

// Takes either letter case and no 0x: "b9" gives B9, while "100" and "0x39" are refused. `error`
// adds the file and line to the message.
std::uint8_t ParseCode(std::string_view text, const char* what,
                       const std::function<KeyLogError(std::string)>& error) {
  unsigned value = 0;
  if (!ParseWhole(text, value, 16) || value > 0xFF) {
    throw error(std::string(what) + " '" + Shown(text) + "' is not a hexadecimal byte (00 to FF)");
  }
  return static_cast<std::uint8_t>(value);
}

// Larger than any run's log by far, small enough to hold whole.
constexpr std::size_t kLargestKeyLogBytes = 1 << 20;

}  // namespace

// Reads the text in one pass and throws at the first bad line, so a caller gets a whole log or
// none.
KeyLog ParseKeyLog(std::string_view text, const std::string& name) {
  KeyLog log;
  bool seedSeen = false;
  int lineNumber = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // After a last line without a newline this is one past the size, which ends the loop.
    at = end + 1;
    ++lineNumber;
    // Returns the exception for the caller to throw. It is made anew for each line, so the number
    // and text it refers to are the current ones.
    const auto error = [&](std::string message) {
      return KeyLogError(name + ":" + std::to_string(lineNumber) + ": " + message +
                         "; the line: '" + Shown(line) + "'");
    };
    if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF")) {
      throw error("the log starts with a byte-order mark (EF BB BF); save it without one");
    }
    const std::vector<std::string_view> words = Words(line);
    // A # counts only at the start of the first word; after a key it is an extra word and the line
    // is refused.
    if (words.empty() || words[0].starts_with('#')) continue;
    const std::string_view kind = words[0];
    if (kind == "seed") {
      if (seedSeen) throw error("a second seed");
      // 4294967296 does not fit 32 bits, so ParseWhole refuses it rather than wrapping to 0.
      if (words.size() != 2 || !ParseWhole(words[1], log.seed)) {
        throw error("a seed is 'seed N', N a whole number from 0 to 4294967295");
      }
      seedSeen = true;
      continue;
    }
    // Starts as a scan code, which is why the scan branch sets no kind.
    LoggedKey key;
    if (kind == "scan") {
      if (words.size() != 3 && words.size() != 4) {
        throw error("a scan code is 'scan TIME_NS CODE' or 'scan TIME_NS E0 CODE'");
      }
    } else if (kind == "key") {
      if (words.size() != 4) throw error("a key is 'key TIME_NS SCAN CHAR'");
      key.kind = LoggedKey::Kind::kKeystroke;
    } else if (kind == "ctrl-break") {
      if (words.size() != 2) throw error("a Ctrl+Break is 'ctrl-break TIME_NS'");
      key.kind = LoggedKey::Kind::kCtrlBreak;
    } else {
      throw error("unknown line (not seed, scan, key or ctrl-break)");
    }
    // words[1] exists: each branch above has checked the number of words.
    if (!ParseWhole(words[1], key.at) || key.at < 0) {
      throw error("the time '" + Shown(words[1]) + "' is not whole nanoseconds");
    }
    // Equal times are allowed, so keys of the same moment keep the order of their lines.
    if (!log.keys.empty() && key.at < log.keys.back().at) {
      throw error("the time " + Shown(words[1]) + " is earlier than the key before");
    }
    if (key.kind == LoggedKey::Kind::kScanCode) {
      if (words.size() == 4) {
        if (ParseCode(words[2], "the prefix", error) != platform::ScanCode::kExtendedPrefix) {
          throw error("the prefix '" + Shown(words[2]) + "' is not E0");
        }
        key.code.extended = true;
      }
      // The last word is the code with or without a prefix: "scan 21000000000 E0 48" gives an
      // extended 48. "scan 21000000000 E0" has lost its code and is refused below.
      key.code.code = ParseCode(words.back(), "the scan code", error);
      if (key.code.code == platform::ScanCode::kExtendedPrefix) {
        throw error("E0 is a prefix, not a scan code");
      }
    } else if (key.kind == LoggedKey::Kind::kKeystroke) {
      key.keystroke.scanCode = ParseCode(words[2], "the scan code", error);
      key.keystroke.character = ParseCode(words[3], "the character code", error);
    }
    log.keys.push_back(key);
  }
  if (!seedSeen) throw KeyLogError(name + ": no 'seed' line; a key log starts with its seed");
  return log;
}

KeyLog ReadKeyLog(const std::filesystem::path& path) {
  const std::string shownPath = capture::ShownPath(path);
  // Not blocking: a FIFO with no writer must not hold the program before it
  // can be stopped. Only a regular file is read at all.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    throw KeyLogError("cannot read the key log " + shownPath + ": " + std::strerror(errno));
  }
  std::string text;
  // Failures are collected here so that the file is closed on one path before anything is thrown;
  // the text of errno is taken before close can change it.
  std::string failure;
  struct stat file {};
  if (::fstat(fd, &file) != 0) {
    failure = std::strerror(errno);
  } else if (!S_ISREG(file.st_mode)) {
    failure = std::string("it is ") + capture::KindOfFile(file.st_mode) + ", not a key log";
  } else {
    // One byte more than the most: a file that grows while it is read is
    // still caught.
    text.resize(kLargestKeyLogBytes + 1);
    std::size_t got = 0;
    while (got < text.size()) {
      // A read may return less than asked for, so it goes on until the end of the file, an error
      // or a full buffer. A signal that interrupts it only makes it try again.
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    // A log of exactly 1048576 bytes is accepted; the extra byte in the buffer reveals a larger
    // one.
    if (got > kLargestKeyLogBytes) failure = "it is larger than 1 MiB, more than any key log";
  }
  ::close(fd);
  if (!failure.empty()) throw KeyLogError("cannot read the key log " + shownPath + ": " + failure);
  return ParseKeyLog(text, path.string());
}

KeyLogWriter::KeyLogWriter(const std::filesystem::path& path, std::uint32_t seed)
    : file_(path, capture::Existing::kRefuse) {
  Put("# intro key log: the seed, then the machine time in nanoseconds of each\n"
      "# make and break code the keyboard sent, and the code in hexadecimal\n"
      "seed " +
      std::to_string(seed) + '\n');
  // Put does not throw, so the header's failure is raised here, before any key is taken.
  if (!error_.empty()) throw std::runtime_error(error_);
}

// Keeps the first failure and drops everything after it, so no later line follows a gap.
void KeyLogWriter::Put(std::string_view text) {
  if (!error_.empty()) return;
  try {
    file_.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  } catch (const std::exception& e) {
    error_ = e.what();
  }
}

// The times must not go backwards from call to call, or ParseKeyLog will refuse the log. An
// extended 48 at 21000000000 is written as "scan 21000000000 E0 48".
void KeyLogWriter::Add(platform::Nanos at, platform::ScanCode code) {
  char line[64];
  if (code.extended) {
    std::snprintf(line, sizeof line, "scan %lld E0 %02X\n", static_cast<long long>(at), code.code);
  } else {
    std::snprintf(line, sizeof line, "scan %lld %02X\n", static_cast<long long>(at), code.code);
  }
  Put(line);
  ++codes_;
}

void KeyLogWriter::Close() {
  // Throws before file_.Close, so a log with lines missing never gets its final name.
  if (!error_.empty()) throw std::runtime_error(error_);
  file_.Close();
}

}  // namespace hosts
