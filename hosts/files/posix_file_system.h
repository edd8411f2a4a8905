#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_system.h"

namespace hosts {

// The host's failure, as the number the run time reports for it.
int DosErrorFromErrno(int hostErrno, bool writing);

// The machine's disk is a directory of the host: the program's current
// directory. Names are never followed through symbolic links, and a file the
// run wrote is read back only if its name still leads to that same file.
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
  // (the host's way out when the window closes or Ctrl+C is pressed).
  void RemoveFilesCreatedByThisRun();

 private:
  struct CreatedFile {
    std::string name;
    dev_t device;
    ino_t inode;
    // Holding the file open keeps its inode from being reused by a file that
    // takes the name later, so the identity check on reading back is sound.
    int heldFd;
  };
  const CreatedFile* FindCreated(std::string_view name) const;
  void ForgetCreated(const std::string& name);

  int directoryFd_ = -1;
  std::vector<CreatedFile> created_;
};

}  // namespace hosts
