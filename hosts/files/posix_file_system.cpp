// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/files/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hosts {
namespace {

// The run time's numbers for a failed file call.
namespace error = platform::error;

// Every open of a name: never through a symbolic link, never waiting (for
// the other end of a FIFO, for a device, for a lease another process holds),
// never making a terminal the controlling one, never inherited by a child.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The signal handlers are installed without SA_RESTART so that a signal ends
// a wait. Nothing here waits, so a call a signal cut short is made again; the
// machine sees the signal at its next access.
template <typename Call>
auto Retried(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

bool SameFile(const struct stat& status, dev_t device, ino_t inode) {
  return status.st_dev == device && status.st_ino == inode;
}

}  // namespace

int DosErrorFromErrno(int hostErrno, FileCall call) {
  const bool naming = call == FileCall::kNaming;
  switch (hostErrno) {
    case ENOENT:
      return error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return error::kTooManyOpenFiles;
    case EROFS:
      return error::kWriteProtected;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      // No room for the bytes is a write the disk takes only in part; no room
      // for the name (no free inode) is a create that cannot be made.
      return naming ? error::kAccessDenied : error::kDiskWrite;
    case ENXIO:
    case ENODEV:
      // A socket, or a device without its driver: the name cannot be had.
      if (naming) return error::kAccessDenied;
      [[fallthrough]];
    case EIO:
      return call == FileCall::kWriting ? error::kDiskWrite : error::kDriveNotReady;
    default:
      // Permissions, a link where a file should be, a directory of that name:
      // the file cannot be had, which is an access denied.
      return error::kAccessDenied;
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

int PosixFileSystem::RemoveReplaceableFile(const std::string& name) {
  struct stat named {};
  if (fstatat(directoryFd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : DosErrorFromErrno(errno, FileCall::kNaming);
  }
  // This run's own file: the lock on it is this run's own.
  if (const CreatedFile* mine = FindCreated(name);
      mine && SameFile(named, mine->device, mine->inode)) {
    if (unlinkat(directoryFd_, name.c_str(), 0) != 0) {
      return DosErrorFromErrno(errno, FileCall::kNaming);
    }
    ForgetCreated(name);
    return 0;
  }
  // Only a regular file of this account that its owner may write. A
  // read-only file is read-only for root too, and another account's file is
  // never touched, even where the directory or root's privilege would let it
  // be removed. A link, a directory, a FIFO, a device or a socket is not even
  // opened.
  if (!S_ISREG(named.st_mode) || named.st_uid != geteuid() || (named.st_mode & S_IWUSR) == 0) {
    return error::kAccessDenied;
  }
  // Opened only to ask for its lock, never truncated: a run that still
  // writes or reads the file holds the lock, and its file stays as it is.
  int fd = Retried([&] { return openat(directoryFd_, name.c_str(), O_RDONLY | kOpenFlags); });
  if (fd < 0 && errno == EACCES) {
    fd = Retried([&] { return openat(directoryFd_, name.c_str(), O_WRONLY | kOpenFlags); });
  }
  if (fd < 0) return errno == ENOENT ? 0 : DosErrorFromErrno(errno, FileCall::kNaming);
  int refused = 0;
  struct stat opened {};
  struct stat again {};
  if (fstat(fd, &opened) != 0 || !SameFile(opened, named.st_dev, named.st_ino) ||
      Retried([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
    // Swapped between the look and the open; or in use, or on a disk that
    // cannot say whether it is.
    refused = error::kAccessDenied;
  } else if (fstatat(directoryFd_, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
             !SameFile(again, opened.st_dev, opened.st_ino)) {
    // The name no longer leads to the file this run holds the lock of.
    refused = error::kAccessDenied;
  } else if (unlinkat(directoryFd_, name.c_str(), 0) != 0) {
    refused = DosErrorFromErrno(errno, FileCall::kNaming);
  }
  close(fd);
  return refused;
}

platform::FileSystem::Opened PosixFileSystem::Create(std::string_view name) {
  const std::string path(name);
  if (const int refused = RemoveReplaceableFile(path); refused != 0) return {-1, refused};
  // Exclusively: a name another run made in the meantime is that run's.
  const int fd = Retried([&] {
    return openat(directoryFd_, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0600);
  });
  if (fd < 0) {
    return {-1,
            errno == EEXIST ? error::kAccessDenied : DosErrorFromErrno(errno, FileCall::kNaming)};
  }
  // Between the create and the lock another run may have taken the new file
  // for one left behind; that run replaces it, and this one gives way: while
  // the other holds the lock, or once it has removed the file and let the
  // lock go (the name is then gone, or leads to the other run's file). A
  // disk without locks is written without.
  if (Retried([&] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    return {-1, error::kAccessDenied};
  }
  struct stat status {};
  struct stat named {};
  const bool known = fstat(fd, &status) == 0;
  if (known && (fstatat(directoryFd_, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                !SameFile(named, status.st_dev, status.st_ino))) {
    close(fd);
    return {-1, error::kAccessDenied};
  }
  const int held = known ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (held < 0) {
    const int failure = DosErrorFromErrno(errno, FileCall::kNaming);
    // Nothing is written yet: the empty file goes again, still surely this
    // run's as it holds the lock.
    if (fstatat(directoryFd_, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(named, status.st_dev, status.st_ino)) {
      unlinkat(directoryFd_, path.c_str(), 0);
    }
    close(fd);
    return {-1, failure};
  }
  created_.push_back(CreatedFile{path, status.st_dev, status.st_ino, held});
  return {fd, 0};
}

platform::FileSystem::Opened PosixFileSystem::Open(std::string_view name) {
  const std::string path(name);
  struct stat named {};
  if (fstatat(directoryFd_, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return {-1, DosErrorFromErrno(errno, FileCall::kReading)};
  }
  // A file this run wrote is read back only if the name still leads to it:
  // what was put there in between is not the file that was written, and is
  // not even opened.
  const CreatedFile* mine = FindCreated(path);
  if (mine && !SameFile(named, mine->device, mine->inode)) return {-1, error::kFileNotFound};
  // Only a regular file is opened: never a FIFO, a device or a socket, and a
  // link is not followed.
  if (!S_ISREG(named.st_mode)) return {-1, error::kAccessDenied};
  const int fd = Retried([&] { return openat(directoryFd_, path.c_str(), O_RDONLY | kOpenFlags); });
  if (fd < 0) return {-1, DosErrorFromErrno(errno, FileCall::kReading)};
  // And the file opened is the one looked at.
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !SameFile(opened, named.st_dev, named.st_ino)) {
    close(fd);
    return {-1, mine ? error::kFileNotFound : error::kAccessDenied};
  }
  return {fd, 0};
}

platform::FileSystem::Transferred PosixFileSystem::Write(int handle,
                                                         std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {done, DosErrorFromErrno(errno, FileCall::kWriting)};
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
    if (n < 0) return {done, DosErrorFromErrno(errno, FileCall::kReading)};
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return {done, 0};
}

platform::FileSystem::Length PosixFileSystem::FileLength(int handle) {
  struct stat status {};
  if (fstat(handle, &status) != 0) return {0, DosErrorFromErrno(errno, FileCall::kReading)};
  return {static_cast<std::uint32_t>(status.st_size), 0};
}

int PosixFileSystem::Close(int handle) {
  if (close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, FileCall::kReading);
  return 0;
}

int PosixFileSystem::Delete(std::string_view name) {
  const std::string path(name);
  struct stat named {};
  if (fstatat(directoryFd_, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return DosErrorFromErrno(errno, FileCall::kNaming);
  }
  if (const CreatedFile* mine = FindCreated(path)) {
    // This run's file is deleted only while the name leads to it. What took
    // its place is not this run's to delete: refused, as DOS refuses a file
    // it may not delete.
    if (!SameFile(named, mine->device, mine->inode)) return error::kAccessDenied;
  } else if (named.st_uid != geteuid() ||
             (S_ISREG(named.st_mode) && (named.st_mode & S_IWUSR) == 0)) {
    // As in Create: another account's name is never removed, and a read-only
    // file is not deleted, as under DOS.
    return error::kAccessDenied;
  }
  // Removes the name only: a link is unlinked, never what it points to.
  if (unlinkat(directoryFd_, path.c_str(), 0) != 0) {
    return DosErrorFromErrno(errno, FileCall::kNaming);
  }
  // Closing the held descriptor after the name is gone lets the next run in.
  ForgetCreated(path);
  return 0;
}

void PosixFileSystem::RemoveFilesCreatedByThisRun() {
  for (const CreatedFile& file : created_) {
    struct stat status {};
    if (fstatat(directoryFd_, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(status, file.device, file.inode)) {
      unlinkat(directoryFd_, file.name.c_str(), 0);
    }
    if (file.heldFd >= 0) close(file.heldFd);
  }
  created_.clear();
}

}  // namespace hosts
