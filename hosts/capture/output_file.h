// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace hosts::capture {

// What a writer does when its path already names something.
enum class Existing {
  // A screenshot or preview at a path the user gave: the file is replaced,
  // through a symbolic link too, as a shell's '>' would.
  kReplace,
  // A tool's file that the user asked to overwrite (hscwav --force, the icon
  // the build makes again): made whole under its partial name like a
  // recording's, then put in place of a regular file of its name. A link, a
  // device or a folder of that name stays and is refused.
  kReplaceFile,
  // A recording: made whole under its partial name (NAME.part: created new,
  // never through a link, readable by its owner only until it is complete)
  // and given its name only if nothing has taken that meanwhile. Anything of
  // that name, even a link that points nowhere, is refused, so a folder that
  // someone else can write into never leads the recording to overwrite or
  // create a file elsewhere.
  kRefuse,
};

// A file opened for writing; errors are std::runtime_error naming the path.
// Unless it replaces as a shell would, it is written under its partial name,
// which Close completes and renames; a file never closed (a failure, a stop)
// removes its partial file, and only while that name is still the file this
// object made.
class OutputFile {
 public:
  OutputFile(const std::filesystem::path& path, Existing existing);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The name the file gets when it is complete.
  const std::filesystem::path& path() const { return path_; }
  // The name it is written under until then.
  const std::filesystem::path& partialPath() const { return partial_; }
  // This very file for a library that opens files by name: the descriptor's
  // entry in /proc reaches it whatever happens to the names in its folder.
  std::filesystem::path DescriptorPath() const;

  void Write(std::span<const std::uint8_t> bytes);
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Completes the file: closes it (which can report a failed write too) and
  // gives it its name. On failure the partial file is gone.
  void Close();

 private:
  const std::filesystem::path& WrittenPath() const { return partial_.empty() ? path_ : partial_; }
  // The partial name still names the file this object made.
  bool IsStillOurs() const;
  void Rename();
  void RemovePartial();

  std::filesystem::path path_;
  std::filesystem::path partial_;  // empty when written in place
  Existing existing_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  // The partial file is this object's to rename or remove.
  bool ownsPartial_ = false;
};

// Opens `path` as `existing` says, writes `bytes` and closes it.
void WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    Existing existing);

// A path as messages show it: a very long one is cut in the middle, so that
// a 5,000-character name does not bury what is said about it.
std::string ShownPath(const std::filesystem::path& path);

// What an lstat's `mode` names, as messages say it: "a symbolic link",
// "a folder", "a FIFO", "a device", "a socket", "a file".
const char* KindOfFile(mode_t mode);

}  // namespace hosts::capture
