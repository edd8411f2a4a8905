// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// What a failed file call comes back as: the number the run time reports for
// it (runtime.h adds the run time's own).
namespace error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskWrite = 101;  // a write the disk takes only in part
inline constexpr int kWriteProtected = 150;
inline constexpr int kDriveNotReady = 152;
}  // namespace error

// The disk, as the host lends it to DOS: files by name in the program's
// current directory. A failure comes back as one of the numbers above.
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
