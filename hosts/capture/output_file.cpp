// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/capture/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace hosts::capture {
namespace {

std::runtime_error Failure(const std::string& what, const std::filesystem::path& path, int error) {
  return std::runtime_error(what + " '" + path.string() + "': " + std::strerror(error));
}

// For a write that returned `n` (< 0: errno says why; 0: a full disk).
[[noreturn]] void ThrowWriteFailure(const std::filesystem::path& path, ssize_t n) {
  const int error = n < 0 ? errno : ENOSPC;
  throw Failure("writing", path, error);
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path, Existing existing) : path_(path) {
  const int flags = existing == Existing::kRefuse
                        ? O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC
                        : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  do {
    fd_ = ::open(path.c_str(), flags, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ >= 0) return;
  const int error = errno;
  if (existing == Existing::kRefuse && (error == EEXIST || error == ELOOP)) {
    throw std::runtime_error("cannot create '" + path.string() +
                             "': a file or link of that name is already there, and a "
                             "recording only writes new files");
  }
  throw Failure("cannot create", path, error);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowWriteFailure(path_, n);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

void OutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ThrowWriteFailure(path_, n);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  // Linux closes the descriptor even when close reports an error, so it is
  // never retried.
  if (::close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    throw Failure("writing", path_, error);
  }
}

void WriteWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    Existing existing) {
  OutputFile file(path, existing);
  file.Write(bytes);
  file.Close();
}

}  // namespace hosts::capture
