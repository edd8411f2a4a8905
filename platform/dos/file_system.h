#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// The disk, as the host lends it to DOS: files by name in the program's
// current directory. A failure comes back as the number the run time reports
// for it: 2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 101 a write the disk takes only in part, 150 write-protected, 152
// drive not ready.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  struct Opened {
    int handle = -1;
    int error = 0;
  };
  struct Transferred {
    std::size_t bytes = 0;
    int error = 0;
  };
  struct Length {
    std::uint32_t bytes = 0;
    int error = 0;
  };

  // Creates `name`, or empties it, for writing.
  virtual Opened Create(std::string_view name) = 0;
  // An existing `name` for reading.
  virtual Opened Open(std::string_view name) = 0;
  // May take fewer bytes than given when the disk is full.
  virtual Transferred Write(int handle, std::span<const std::uint8_t> bytes) = 0;
  // Fewer bytes than asked for at the end of the file.
  virtual Transferred Read(int handle, std::span<std::uint8_t> bytes) = 0;
  virtual Length FileLength(int handle) = 0;
  virtual int Close(int handle) = 0;
  virtual int Delete(std::string_view name) = 0;
};

}  // namespace platform
