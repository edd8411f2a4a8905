// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dos/file_system.h"

namespace hosts::web {

// The disk DOS sees in the page: files in memory, gone with the page. The
// intro only keeps its unpacked music there for a moment.
class MemoryDisk final : public platform::FileSystem {
 public:
  Opened Create(std::string_view name) override;
  Opened Open(std::string_view name) override;
  Transferred Write(int handle, std::span<const std::uint8_t> bytes) override;
  Transferred Read(int handle, std::span<std::uint8_t> bytes) override;
  Length FileLength(int handle) override;
  int Close(int handle) override;
  int Delete(std::string_view name) override;

  // As DOS allows a program at most, less the five standard handles.
  static constexpr std::size_t kMaxOpenFiles = 15;

 private:
  struct OpenFile {
    std::string name;
    std::size_t position = 0;
    bool open = false;
  };
  OpenFile* Find(int handle);
  Opened OpenHandle(std::string name);

  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
  std::vector<OpenFile> handles_;
};

}  // namespace hosts::web
