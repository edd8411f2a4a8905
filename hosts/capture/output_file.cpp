// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/capture/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace hosts::capture {
namespace {

// Read once, while the process has one thread: asking for the mask means
// setting it, which would race with another thread creating a file.
const mode_t kUmask = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022, Close gives a finished partial file 0666 & ~022 = 0644.
  return mask;
}();

// Has to stay at 140 or more: ShownPath keeps the first 100 and the last 40 characters, and with a
// smaller limit the two pieces could overlap.
constexpr std::size_t kLongestShownPath = 160;

std::runtime_error Failure(const std::string& what, const std::filesystem::path& path, int error) {
  return std::runtime_error(what + " '" + ShownPath(path) + "': " + std::strerror(error));
}

// For a write that returned `n` (< 0: errno says why; 0: a full disk).
[[noreturn]] void ThrowWriteFailure(const std::filesystem::path& path, ssize_t n) {
  const int error = n < 0 ? errno : ENOSPC;
  throw Failure("writing", path, error);
}

int OpenRetrying(const std::filesystem::path& path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  // On failure errno is still the one open set, and the callers read it for their message.
  return fd;
}

// Refuses what stands at `path` before anything is written: a recording
// wants the name free, a tool's file at most a regular file to replace.
void CheckTarget(const std::filesystem::path& path, Existing existing) {
  struct stat there {};
  // lstat looks at the name itself, so a link that points nowhere counts as present; stat would
  // report ENOENT for it and let it pass.
  if (::lstat(path.c_str(), &there) != 0) {
    if (errno == ENOENT) return;
    throw Failure("cannot create", path, errno);
  }
  // Only an early answer, since the name can change while the file is written; Rename looks again
  // before it replaces anything.
  if (existing == Existing::kReplaceFile && S_ISREG(there.st_mode)) return;
  if (existing == Existing::kRefuse) {
    throw std::runtime_error("cannot create '" + ShownPath(path) +
                             "': " + KindOfFile(there.st_mode) +
                             " of that name is already there; only a new file is written");
  }
  throw std::runtime_error("cannot replace '" + ShownPath(path) + "': it is " +
                           KindOfFile(there.st_mode) + ", not a regular file; it is left as it is");
}

}  // namespace

const char* KindOfFile(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a file";
}

std::string ShownPath(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() <= kLongestShownPath) return text;
  // A name of 5,000 characters shows as its first 100, three dots, its last 40 and the true
  // length. The length counts bytes, so a UTF-8 character may be cut in two.
  return text.substr(0, 100) + "..." + text.substr(text.size() - 40) + " (a name of " +
         std::to_string(text.size()) + " characters)";
}

OutputFile::OutputFile(const std::filesystem::path& path, Existing existing)
    : path_(path), existing_(existing) {
  if (existing == Existing::kReplace) {
    // O_TRUNC drops the old contents right here. partial_ stays empty and ownsPartial_ false, so
    // Close and the destructor only close the descriptor, and the kernel applies the umask to 0666
    // itself.
    fd_ = OpenRetrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw Failure("cannot create", path, errno);
    return;
  }
  // Comes before the partial file is created, so a refused target leaves nothing behind.
  CheckTarget(path, existing);
  partial_ = path.native() + ".part";
  // O_EXCL makes the open fail if the partial name exists in any form. The mode 0600 holds until
  // Close widens it.
  fd_ = OpenRetrying(partial_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // Kept at once, because building the message may change errno.
    const int error = errno;
    if (error == EEXIST || error == ELOOP) {
      throw std::runtime_error("cannot create '" + ShownPath(partial_) +
                               "': something of that name is already there (another run "
                               "writing '" +
                               ShownPath(path) +
                               "', or one that was killed: remove it if it is yours)");
    }
    throw Failure("cannot create", partial_, error);
  }
  struct stat made {};
  // Asks the descriptor, not the name, so the device and inode recorded below belong to the file
  // just created; IsStillOurs compares against them.
  if (::fstat(fd_, &made) != 0) {
    // The destructor does not run for a constructor that throws, so the descriptor is closed here.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw Failure("cannot create", partial_, error);
  }
  device_ = made.st_dev;
  inode_ = made.st_ino;
  ownsPartial_ = true;
}

// After Close has returned or thrown, fd_ is -1 and ownsPartial_ is false, so nothing is left to
// do here.
OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  RemovePartial();
}

std::filesystem::path OutputFile::DescriptorPath() const {
  // Good only while the file is open: Close sets fd_ to -1.
  return "/proc/self/fd/" + std::to_string(fd_);
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowWriteFailure(WrittenPath(), n);
    // write may take fewer bytes than asked: of 1,000 with 600 taken, the loop goes on with the
    // last 400.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

void OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // pwrite leaves the file position alone, so a header can be patched at offset 0 without moving
    // where Write continues.
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowWriteFailure(WrittenPath(), n);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before anything can throw; otherwise the destructor would close the same number again,
  // which may by then belong to another open file.
  fd_ = -1;
  // Complete, the file gets the permissions any new file of the user gets.
  int error = ownsPartial_ && ::fchmod(fd, 0666 & ~kUmask) != 0 ? errno : 0;
  // Linux closes the descriptor even when close reports an error, so it is
  // never retried.
  if (::close(fd) != 0 && errno != EINTR && error == 0) error = errno;
  if (error != 0) {
    RemovePartial();
    throw Failure("writing", WrittenPath(), error);
  }
  // Reached only when the permissions and the close both succeeded, so an incomplete file never
  // gets the final name.
  if (ownsPartial_) Rename();
}

bool OutputFile::IsStillOurs() const {
  struct stat there {};
  // Both numbers are needed, as an inode number is unique only within its device.
  return ::lstat(partial_.c_str(), &there) == 0 && there.st_dev == device_ &&
         there.st_ino == inode_;
}

void OutputFile::RemovePartial() {
  if (!ownsPartial_) return;
  // Cleared first, so a second call does nothing even if the unlink fails.
  ownsPartial_ = false;
  if (IsStillOurs()) ::unlink(partial_.c_str());
}

void OutputFile::Rename() {
  if (!IsStillOurs()) {
    // Given up without an unlink: whatever holds the partial name now is not this object's to
    // remove.
    ownsPartial_ = false;
    throw std::runtime_error("'" + ShownPath(partial_) +
                             "' is no longer the file this run wrote (something took its "
                             "name); '" +
                             ShownPath(path_) + "' was not written");
  }
  struct stat there {};
  // With kReplaceFile and no file at the target, this is false, and a file that appears after this
  // look is not overwritten.
  const bool replaces = existing_ == Existing::kReplaceFile &&
                        ::lstat(path_.c_str(), &there) == 0 && S_ISREG(there.st_mode);
  int renamed = 0;
  if (replaces) {
    renamed = ::rename(partial_.c_str(), path_.c_str());
  } else {
    // The kernel checks and renames in one step, so no other process can take the name in between;
    // a taken name gives EEXIST.
    renamed = ::renameat2(AT_FDCWD, partial_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system that cannot rename without replacing: a second link
      // cannot replace either, and the partial name then goes.
      renamed = ::link(partial_.c_str(), path_.c_str());
      if (renamed == 0) ::unlink(partial_.c_str());
    }
  }
  if (renamed == 0) {
    ownsPartial_ = false;
    return;
  }
  // From whichever call failed last, the rename or the link; saved because RemovePartial makes
  // system calls of its own.
  const int error = errno;
  RemovePartial();
  if (error == EEXIST) {
    throw std::runtime_error("'" + ShownPath(path_) +
                             "' appeared while it was being written; it is left as it is, and "
                             "what was written is removed");
  }
  throw Failure("cannot name", path_, error);
}

void WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    Existing existing) {
  // If Write throws, the destructor of `file` cleans up. The explicit Close is needed because the
  // destructor never gives the file its final name.
  OutputFile file(path, existing);
  file.Write(bytes);
  file.Close();
}

}  // namespace hosts::capture
