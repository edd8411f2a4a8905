// SPDX-License-Identifier: GPL-2.0-or-later
// window_start: how soon a program's window appears and how much memory the
// program takes, on the X display of $DISPLAY with no window manager.
//
//   window_start SECONDS PROGRAM [ARGUMENT...]
//
// Starts PROGRAM, waits for the first window mapped on the screen (any
// window made a child of the root: without a window manager, the program's
// own), then lets it run SECONDS more and sends it SIGINT, as Ctrl+C would,
// unless it has ended by then. Prints one line:
//
//   map_s S peak_rss_kb K exit E
//
// S the time from the exec to the map, K the most resident memory the
// program had (from wait4, as /usr/bin/time reports it), E its exit code (or
// 128 + the signal that ended it). No map within 10 s prints "map_s none".

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLongestWaitForMap = 10.0;

// Whether the program has ended, leaving it to be waited for.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits for a MapNotify on the root's children, for at most
// kLongestWaitForMap seconds after `start` and until the program ends; the
// time of the map, if one came.
std::optional<double> WaitForMap(Display* display, pid_t pid, Clock::time_point start) {
  const int fd = ConnectionNumber(display);
  while (SecondsSince(start) < kLongestWaitForMap) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) return SecondsSince(start);
    }
    if (Ended(pid)) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    poll(&ready, 1, 20);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_start SECONDS PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  char* end = nullptr;
  const double seconds = std::strtod(argv[1], &end);
  if (end == argv[1] || *end != '\0' || seconds < 0) {
    std::fprintf(stderr, "window_start: '%s' is no number of seconds\n", argv[1]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_start: cannot open the display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("window_start: fork");
    return 1;
  }
  if (pid == 0) {
    close(ConnectionNumber(display));
    execvp(argv[2], argv + 2);
    std::perror("window_start: exec");
    _exit(127);
  }
  const std::optional<double> mapped = WaitForMap(display, pid, start);
  if (mapped) {
    const Clock::time_point stop = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(seconds));
    while (Clock::now() < stop && !Ended(pid)) {
      usleep(20000);
    }
  }
  if (!Ended(pid)) kill(pid, SIGINT);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::string map = mapped ? std::to_string(*mapped) : std::string("none");
  std::printf("map_s %s peak_rss_kb %ld exit %d\n", map.c_str(), usage.ru_maxrss, code);
  XCloseDisplay(display);
  return 0;
}
