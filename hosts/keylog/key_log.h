#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/keyboard/keyboard.h"
#include "platform/time/time.h"

namespace hosts {

// A run's keys, to play it again exactly: the random seed it ran with and
// every key at the machine time it reached the BIOS. As text:
//
//   seed 1234567
//   key 20012345678 39 20       machine time in ns, scan and character code (hex)
//   ctrl-break 31000000000
//
// Blank lines and lines starting with # are comments.
struct LoggedKey {
  platform::Nanos at = 0;
  bool ctrlBreak = false;
  platform::Keystroke key;  // when not ctrlBreak
  friend bool operator==(const LoggedKey& a, const LoggedKey& b) {
    return a.at == b.at && a.ctrlBreak == b.ctrlBreak && a.key.Word() == b.key.Word();
  }
};

struct KeyLog {
  std::uint32_t seed = 0;
  std::vector<LoggedKey> keys;  // in time order
};

// A key log that cannot be read; the message names the file and line.
class KeyLogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `name` is what the messages call the text.
KeyLog ParseKeyLog(std::string_view text, const std::string& name);
KeyLog ReadKeyLog(const std::filesystem::path& path);

// Writes a key log as the keys come, under FILE.part, renamed by Close. An
// existing file is never overwritten.
class KeyLogWriter {
 public:
  KeyLogWriter(std::filesystem::path path, std::uint32_t seed);
  ~KeyLogWriter();
  KeyLogWriter(const KeyLogWriter&) = delete;
  KeyLogWriter& operator=(const KeyLogWriter&) = delete;

  void Key(platform::Nanos at, platform::Keystroke key);
  void CtrlBreak(platform::Nanos at);
  // Throws std::runtime_error when the log could not be written whole.
  void Close();

  const std::filesystem::path& path() const { return path_; }
  std::size_t KeysWritten() const { return keys_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path partial_;
  std::ofstream out_;
  std::size_t keys_ = 0;
  bool closed_ = false;
};

}  // namespace hosts
