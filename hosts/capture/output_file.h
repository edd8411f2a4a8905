// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace hosts::capture {

// What a writer does when its path already names something.
enum class Existing {
  // A screenshot or preview at a path the user gave: the file is replaced,
  // through a symbolic link too, as a shell's '>' would.
  kReplace,
  // A recording: only a new file is made. A file or a link there, even one
  // that points nowhere, makes the open fail, so a folder that someone else
  // can write into never leads the recording to overwrite or create a file
  // elsewhere.
  kRefuse,
};

// A file opened for writing; errors are std::runtime_error naming the path.
class OutputFile {
 public:
  OutputFile(const std::filesystem::path& path, Existing existing);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void Write(std::span<const std::uint8_t> bytes);
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Closing can report a failed write too; the destructor only closes.
  void Close();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Opens `path` as `existing` says, writes `bytes` and closes it.
void WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    Existing existing);

}  // namespace hosts::capture
