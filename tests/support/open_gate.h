// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// Stops a program at one chosen open of a file, so that a test can act while
// it waits there (send a signal, swap the file, start a second run) and then
// let it go on: the open is made the moment the test releases it. Every
// other open in the directory passes at once, and all are noted.
//
// Built on fanotify's permission events, which need root (CAP_SYS_ADMIN):
// Start gives nothing where they are not to be had.
class OpenGate {
 public:
  struct Opening {
    pid_t pid;
    std::string path;  // as the kernel names it then
  };

  // Holds the `nth` open (from 1) of `name` in `directory`, by any process.
  static std::unique_ptr<OpenGate> Start(const std::filesystem::path& directory, std::string name,
                                         int nth) {
    const int fanFd = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fanFd < 0) return nullptr;
    if (fanotify_mark(fanFd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                      directory.c_str()) != 0) {
      close(fanFd);
      return nullptr;
    }
    return std::unique_ptr<OpenGate>(
        new OpenGate(fanFd, std::filesystem::canonical(directory) / name, nth));
  }

  ~OpenGate() {
    Release();
    const std::uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) < 0) {
      // The thread is then left to the end of the process.
      watcher_.detach();
    } else {
      watcher_.join();
    }
    close(stopFd_);
    close(fanFd_);
  }
  OpenGate(const OpenGate&) = delete;
  OpenGate& operator=(const OpenGate&) = delete;

  // Asleep until the chosen open is being held, at most `timeout`; the
  // process that makes it, or 0.
  pid_t WaitUntilHeld(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return heldPid_ != 0; });
    return heldPid_;
  }

  // A descriptor of the very file being opened (valid while it is held).
  int HeldFile() {
    std::lock_guard lock(mutex_);
    return heldFd_;
  }

  // Lets the held open be made.
  void Release() {
    std::lock_guard lock(mutex_);
    if (heldFd_ < 0) return;
    Answer(heldFd_);
    heldFd_ = -1;
  }

  std::vector<Opening> Openings() {
    std::lock_guard lock(mutex_);
    return openings_;
  }

 private:
  OpenGate(int fanFd, std::filesystem::path watched, int nth)
      : fanFd_(fanFd),
        stopFd_(eventfd(0, EFD_CLOEXEC)),
        watched_(std::move(watched)),
        nth_(nth),
        watcher_([this] { Watch(); }) {}

  void Answer(int fd) {
    const fanotify_response response{fd, FAN_ALLOW};
    if (write(fanFd_, &response, sizeof response) < 0) {
      // Only if the opener is already gone; nothing waits then.
    }
    close(fd);
  }

  static std::string PathOf(int fd) {
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    return std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  }

  void Watch() {
    alignas(fanotify_event_metadata) char buffer[4096];
    for (;;) {
      pollfd ready[2] = {{fanFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      if (poll(ready, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (ready[1].revents != 0) return;
      const ssize_t n = read(fanFd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        if (event->fd < 0) continue;
        std::lock_guard lock(mutex_);
        const std::string path = PathOf(event->fd);
        openings_.push_back({event->pid, path});
        if (path == watched_.string() && ++seen_ == nth_) {
          heldFd_ = event->fd;
          heldPid_ = event->pid;
          changed_.notify_all();
        } else {
          Answer(event->fd);
        }
      }
    }
  }

  const int fanFd_;
  const int stopFd_;
  const std::filesystem::path watched_;
  const int nth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int seen_ = 0;
  int heldFd_ = -1;
  pid_t heldPid_ = 0;
  std::vector<Opening> openings_;
  std::thread watcher_;
};

}  // namespace testsupport
