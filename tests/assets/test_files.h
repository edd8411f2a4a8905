// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assets::test {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a command line through the shell and returns its exit status.
int RunCommand(const std::string& commandLine);

// Quotes a path for the shell.
std::string Quoted(const std::filesystem::path& path);

}  // namespace assets::test
