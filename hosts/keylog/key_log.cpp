// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/keylog/key_log.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <sstream>
#include <system_error>

namespace hosts {
namespace {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

template <typename T>
bool ParseWhole(std::string_view text, T& out, int base = 10) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
  return ec == std::errc() && ptr == end;
}

std::uint8_t ParseCode(std::string_view text, const char* what,
                       const std::function<KeyLogError(std::string)>& error) {
  unsigned value = 0;
  if (!ParseWhole(text, value, 16) || value > 0xFF) {
    throw error(std::string(what) + " '" + std::string(text) +
                "' is not a hexadecimal byte (00 to FF)");
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

KeyLog ParseKeyLog(std::string_view text, const std::string& name) {
  KeyLog log;
  bool seedSeen = false;
  int lineNumber = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    const auto error = [&](std::string message) {
      return KeyLogError(name + ":" + std::to_string(lineNumber) + ": " + message);
    };
    const std::vector<std::string_view> words = Words(line);
    if (words.empty() || words[0].starts_with('#')) continue;
    const std::string_view kind = words[0];
    if (kind == "seed") {
      if (seedSeen) throw error("a second seed");
      if (words.size() != 2 || !ParseWhole(words[1], log.seed)) {
        throw error("a seed is 'seed N', N a whole number from 0 to 4294967295");
      }
      seedSeen = true;
      continue;
    }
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
      throw error("unknown line '" + std::string(line) + "'");
    }
    if (!ParseWhole(words[1], key.at) || key.at < 0) {
      throw error("the time '" + std::string(words[1]) + "' is not whole nanoseconds");
    }
    if (!log.keys.empty() && key.at < log.keys.back().at) {
      throw error("the time " + std::string(words[1]) + " is earlier than the key before");
    }
    if (key.kind == LoggedKey::Kind::kScanCode) {
      if (words.size() == 4) {
        if (ParseCode(words[2], "the prefix", error) != platform::ScanCode::kExtendedPrefix) {
          throw error("the prefix '" + std::string(words[2]) + "' is not E0");
        }
        key.code.extended = true;
      }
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
  std::ifstream in(path, std::ios::binary);
  if (!in) throw KeyLogError("cannot read the key log " + path.string());
  std::stringstream text;
  text << in.rdbuf();
  return ParseKeyLog(text.str(), path.string());
}

KeyLogWriter::KeyLogWriter(std::filesystem::path path, std::uint32_t seed)
    : path_(std::move(path)), partial_(path_.string() + ".part") {
  if (std::filesystem::exists(path_)) {
    throw std::runtime_error(path_.string() + " already exists; choose another name");
  }
  out_.open(partial_, std::ios::trunc);
  if (!out_) throw std::runtime_error("cannot write " + partial_.string());
  out_ << "# intro key log: the seed, then the machine time in nanoseconds of each\n"
          "# make and break code the keyboard sent, and the code in hexadecimal\n"
       << "seed " << seed << '\n';
}

KeyLogWriter::~KeyLogWriter() {
  if (closed_) return;
  out_.close();
  std::error_code ignored;
  std::filesystem::remove(partial_, ignored);
}

void KeyLogWriter::Add(platform::Nanos at, platform::ScanCode code) {
  char line[64];
  if (code.extended) {
    std::snprintf(line, sizeof line, "scan %lld E0 %02X\n", static_cast<long long>(at), code.code);
  } else {
    std::snprintf(line, sizeof line, "scan %lld %02X\n", static_cast<long long>(at), code.code);
  }
  out_ << line;
  ++codes_;
}

void KeyLogWriter::Close() {
  out_.close();
  if (!out_) throw std::runtime_error("writing " + partial_.string() + " failed");
  std::error_code error;
  std::filesystem::rename(partial_, path_, error);
  if (error) throw std::runtime_error("cannot name " + path_.string() + ": " + error.message());
  closed_ = true;
}

}  // namespace hosts
