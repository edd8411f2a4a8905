// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/hsctrace/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tools {
namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// What a name that is not a regular file stands for, as people call it.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

std::runtime_error Failure(const char* what, const std::string& file) {
  const int error = errno;
  return std::runtime_error(std::string(what) + " '" + file + "': " + std::strerror(error));
}

std::runtime_error TooLarge(const std::string& file) {
  return std::runtime_error("'" + file + "' is too large for a module (the intro loads less than " +
                            std::to_string(kLargestModuleBytes + 1) + " bytes)");
}

}  // namespace

std::vector<std::uint8_t> ReadModuleFile(const std::string& file) {
  // Without O_NONBLOCK the open of a pipe would wait for a writer.
  const Descriptor in{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (in.fd < 0) throw Failure("cannot open", file);
  struct stat info {};
  if (::fstat(in.fd, &info) != 0) throw Failure("cannot read", file);
  if (!S_ISREG(info.st_mode)) {
    throw std::runtime_error("'" + file + "' is " + KindOf(info.st_mode) + ", not a module file");
  }
  if (static_cast<std::uint64_t>(info.st_size) > kLargestModuleBytes) throw TooLarge(file);
  // One byte more than a module may hold tells a file that grew since.
  std::vector<std::uint8_t> module(kLargestModuleBytes + 1);
  std::size_t size = 0;
  while (size < module.size()) {
    const ssize_t n = ::read(in.fd, module.data() + size, module.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure("cannot read", file);
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (size > kLargestModuleBytes) throw TooLarge(file);
  module.resize(size);
  return module;
}

}  // namespace tools
