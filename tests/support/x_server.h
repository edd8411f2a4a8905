// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_directory.h"

namespace testsupport {

// A virtual X server of a test's own: Xvfb takes the first free display
// itself (-displayfd) and writes its number, then a newline, once it listens.
// The whole line is read before the pipe is closed: Xvfb writes the newline
// on its own, and a server whose pipe has closed by then gives up ("Cannot
// write display number"), leaving its display to nobody.
class XServer {
 public:
  // `options` after -displayfd; no display when Xvfb is missing or fails.
  XServer(const std::string& program, const std::vector<std::string>& options) {
    int displayPipe[2];
    if (program.empty() || pipe(displayPipe) != 0) return;
    Launch launch;
    launch.arguments = {"-displayfd", std::to_string(displayPipe[1])};
    launch.arguments.insert(launch.arguments.end(), options.begin(), options.end());
    launch.keptFd = displayPipe[1];
    launch.errorFile = logs_.path() / "xvfb.txt";
    server_ = std::make_unique<Child>(program, launch);
    close(displayPipe[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!line.ends_with('\n')) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{displayPipe[0], POLLIN, 0};
      char part[16];
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
      const ssize_t got = read(displayPipe[0], part, sizeof part);
      if (got <= 0) break;
      line.append(part, static_cast<std::size_t>(got));
    }
    close(displayPipe[0]);
    if (line.ends_with('\n')) display_ = ":" + std::to_string(std::atoi(line.c_str()));
  }
  ~XServer() {
    if (!server_) return;
    server_->Signal(SIGTERM);
    server_->Wait(std::chrono::seconds(10));
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", or empty.
  const std::string& display() const { return display_; }

  // For a client that found no display: whether the server still ran, and
  // what it said.
  std::string State() const {
    if (!server_) return "no X server was started";
    const std::optional<int> ended = server_->Wait(std::chrono::milliseconds(0));
    std::ifstream log(logs_.path() / "xvfb.txt");
    return "the X server on " + display_ +
           (ended ? " had ended with " + std::to_string(*ended) : std::string(" still ran")) +
           "; it wrote: " + std::string(std::istreambuf_iterator<char>(log), {});
  }

 private:
  ScratchDirectory logs_;
  std::unique_ptr<Child> server_;
  std::string display_;
};

}  // namespace testsupport
