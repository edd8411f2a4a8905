// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_system.h"

namespace hosts {

// What the failed host call was doing. The same failure is another thing to
// DOS when a name is made or removed than when bytes move: a full disk is a
// partial write (101) to a write, but a create or delete that cannot be made
// is an access denied (5).
enum class FileCall { kReading, kWriting, kNaming };

// The host's failure, as the number the run time reports for it.
int DosErrorFromErrno(int hostErrno, FileCall call);

// The machine's disk is a directory of the host: the program's current
// directory, which may be shared with other accounts (a /tmp of mode 1777)
// and with other runs of the program.
//
// Only a file this run made itself is written: Create removes a regular file
// of this account that its owner may write, then makes the name anew,
// exclusively, readable and writable by this account only, and holds an
// advisory lock (flock) on it for as long as it keeps it. Anything else under
// the name (another account's file, a read-only file, a link, a directory, a
// FIFO, a device, a socket, a file another live run holds) is refused as
// access denied before a byte is written. Nothing is ever opened in a way
// that waits, nor followed through a symbolic link.
//
// A file this run made is read back and deleted only while its name still
// leads to that same file.
class PosixFileSystem final : public platform::FileSystem {
 public:
  // Throws std::runtime_error when `directory` cannot be used.
  explicit PosixFileSystem(const std::string& directory);
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  Opened Create(std::string_view name) override;
  Opened Open(std::string_view name) override;
  Transferred Write(int handle, std::span<const std::uint8_t> bytes) override;
  Transferred Read(int handle, std::span<std::uint8_t> bytes) override;
  Length FileLength(int handle) override;
  int Close(int handle) override;
  int Delete(std::string_view name) override;

  // Removes the files this run created that still stand under their names
  // (the host's way out when the window closes or a signal ends the run).
  void RemoveFilesCreatedByThisRun();

 private:
  struct CreatedFile {
    std::string name;
    dev_t device;
    ino_t inode;
    // Holds the lock that tells other runs the file is in use, and keeps the
    // inode from being reused by a file that takes the name later, so the
    // identity checks are sound.
    int heldFd;
  };
  const CreatedFile* FindCreated(std::string_view name) const;
  void ForgetCreated(const std::string& name);
  // Clears the way for a new file of this name; 0 when the name is free.
  int RemoveReplaceableFile(const std::string& name);

  int directoryFd_ = -1;
  std::vector<CreatedFile> created_;
};

}  // namespace hosts
