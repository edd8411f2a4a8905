// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/capture/output_file.h"
#include "platform/bios/keystroke.h"
#include "platform/devices/keyboard/scan_code.h"
#include "platform/time/time.h"

namespace hosts {

// A run's keys, to play it again exactly: the random seed it ran with and
// every make and break code at the machine time it reached the keyboard. As
// text:
//
//   seed 1234567
//   scan 20012345678 39         machine time in ns, the code in hexadecimal
//   scan 20095238095 B9         (bit 7 set: the key coming up)
//   scan 21000000000 E0 48      E0 before the code of an extended key
//
// Logs written before the keyboard took scan codes hold keystrokes as the
// BIOS entered them, which still replay:
//
//   key 20012345678 39 20       machine time in ns, scan and character code
//   ctrl-break 31000000000
//
// Blank lines and lines starting with # are comments.
struct LoggedKey {
  enum class Kind { kScanCode, kKeystroke, kCtrlBreak };
  platform::Nanos at = 0;
  Kind kind = Kind::kScanCode;
  platform::ScanCode code{};      // kScanCode
  platform::Keystroke keystroke;  // kKeystroke
  friend bool operator==(const LoggedKey& a, const LoggedKey& b) {
    return a.at == b.at && a.kind == b.kind && a.code == b.code &&
           a.keystroke.Word() == b.keystroke.Word();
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

// Writes a key log as the keys come, as a recording's file
// (capture::OutputFile): under FILE.part, named by Close, never over anything
// already there. One never closed leaves nothing.
class KeyLogWriter {
 public:
  KeyLogWriter(const std::filesystem::path& path, std::uint32_t seed);
  KeyLogWriter(const KeyLogWriter&) = delete;
  KeyLogWriter& operator=(const KeyLogWriter&) = delete;

  void Add(platform::Nanos at, platform::ScanCode code);
  // Throws std::runtime_error when the log could not be written whole.
  void Close();

  const std::filesystem::path& path() const { return file_.path(); }
  std::size_t CodesWritten() const { return codes_; }

 private:
  void Put(std::string_view text);

  capture::OutputFile file_;
  std::size_t codes_ = 0;
  // A failed write, kept for Close to report: a key that comes cannot wait.
  std::string error_;
};

}  // namespace hosts
