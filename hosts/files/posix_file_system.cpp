#include "hosts/files/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hosts {
namespace {

// The run time's numbers (see platform::FileSystem).
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kDiskWrite = 101;
constexpr int kWriteProtected = 150;
constexpr int kDriveNotReady = 152;

}  // namespace

int DosErrorFromErrno(int hostErrno, bool writing) {
  switch (hostErrno) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EROFS:
      return kWriteProtected;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskWrite;
    case EIO:
    case ENXIO:
    case ENODEV:
      return writing ? kDiskWrite : kDriveNotReady;
    default:
      // Permissions, a link where a file should be, a directory of that name:
      // the file cannot be had, which is an access denied.
      return kAccessDenied;
  }
}

PosixFileSystem::PosixFileSystem(const std::string& directory) {
  directoryFd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd_ < 0) {
    throw std::runtime_error("cannot use '" + directory +
                             "' as the current directory: " + std::strerror(errno));
  }
}

PosixFileSystem::~PosixFileSystem() {
  for (const CreatedFile& file : created_) {
    if (file.heldFd >= 0) close(file.heldFd);
  }
  if (directoryFd_ >= 0) close(directoryFd_);
}

const PosixFileSystem::CreatedFile* PosixFileSystem::FindCreated(std::string_view name) const {
  for (const CreatedFile& file : created_) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

void PosixFileSystem::ForgetCreated(const std::string& name) {
  std::erase_if(created_, [&](const CreatedFile& file) {
    if (file.name != name) return false;
    if (file.heldFd >= 0) close(file.heldFd);
    return true;
  });
}

platform::FileSystem::Opened PosixFileSystem::Create(std::string_view name) {
  const std::string path(name);
  // Never through a symbolic link: in a directory others can write to, a link
  // of this name would make the program truncate whatever it points at.
  const int fd = openat(directoryFd_, path.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return {-1, DosErrorFromErrno(errno, true)};
  struct stat status {};
  fstat(fd, &status);
  ForgetCreated(path);
  created_.push_back(CreatedFile{path, status.st_dev, status.st_ino, dup(fd)});
  return {fd, 0};
}

platform::FileSystem::Opened PosixFileSystem::Open(std::string_view name) {
  const std::string path(name);
  const int fd = openat(directoryFd_, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {-1, DosErrorFromErrno(errno, false)};
  // A file this run wrote is read back only if the name still leads to it: a
  // file or a link put there in between is not the one that was written.
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return {-1, kAccessDenied};
  }
  if (const CreatedFile* mine = FindCreated(path);
      mine && (mine->device != status.st_dev || mine->inode != status.st_ino)) {
    close(fd);
    return {-1, kFileNotFound};
  }
  return {fd, 0};
}

platform::FileSystem::Transferred PosixFileSystem::Write(int handle,
                                                         std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {done, DosErrorFromErrno(errno, true)};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return {done, 0};
}

platform::FileSystem::Transferred PosixFileSystem::Read(int handle, std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(handle, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {done, DosErrorFromErrno(errno, false)};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return {done, 0};
}

platform::FileSystem::Length PosixFileSystem::FileLength(int handle) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return {0, DosErrorFromErrno(errno, false)};
  return {static_cast<std::uint32_t>(status.st_size), 0};
}

int PosixFileSystem::Close(int handle) {
  if (close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, false);
  return 0;
}

int PosixFileSystem::Delete(std::string_view name) {
  const std::string path(name);
  // Removes the name only: a link is unlinked, never what it points to.
  if (unlinkat(directoryFd_, path.c_str(), 0) != 0) return DosErrorFromErrno(errno, true);
  ForgetCreated(path);
  return 0;
}

void PosixFileSystem::RemoveFilesCreatedByThisRun() {
  for (const CreatedFile& file : created_) {
    struct stat status {};
    if (fstatat(directoryFd_, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        status.st_dev == file.device && status.st_ino == file.inode) {
      unlinkat(directoryFd_, file.name.c_str(), 0);
    }
    if (file.heldFd >= 0) close(file.heldFd);
  }
  created_.clear();
}

}  // namespace hosts
