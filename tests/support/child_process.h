// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// Runs `body` in a child process once `prepare` has succeeded there (become
// another user, enter a mount namespace of its own); returns the numbers the
// body returned, or nothing when `prepare` failed or the child died.
inline std::optional<std::vector<int>> RunInChild(const std::function<bool()>& prepare,
                                                  const std::function<std::vector<int>()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    if (!prepare()) _exit(1);
    const std::vector<int> numbers = body();
    const ssize_t written = write(pipeFds[1], numbers.data(), numbers.size() * sizeof(int));
    _exit(written < 0 ? 1 : 0);
  }
  close(pipeFds[1]);
  std::vector<int> numbers(64);
  const ssize_t n = child < 0 ? -1 : read(pipeFds[0], numbers.data(), numbers.size() * sizeof(int));
  close(pipeFds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  numbers.resize(n > 0 ? static_cast<std::size_t>(n) / sizeof(int) : 0);
  return numbers;
}

// Gives up root for `user` (and root's supplementary groups, or group
// permissions would still let it in). For a child only.
inline bool BecomeUser(uid_t user) {
  return setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0;
}

// How a program is started: its arguments, what is added to its environment,
// the account it runs as, its resource limits, signals it starts with ignored,
// and where its standard output and error go (files, or a descriptor given).
struct Launch {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // "NAME=value"
  std::optional<uid_t> user;
  std::vector<std::pair<int, rlim_t>> limits;
  std::vector<int> ignoredSignals;
  std::filesystem::path outputFile = "/dev/null";
  std::filesystem::path errorFile = "/dev/null";
  int outputFd = -1;  // instead of outputFile
  int keptFd = -1;    // left open for the program (every other one above 2 is closed)
};

// A program started by a test. One still running when the test is done with
// it is killed (this one process, by its id) and reaped.
class Child {
 public:
  Child(const std::string& program, const Launch& launch) {
    // Everything the child needs is made before the fork: after it, only
    // calls that are safe in the child of a process with threads.
    std::vector<std::string> argumentStrings{program};
    argumentStrings.insert(argumentStrings.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argumentStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A name the launch sets replaces the inherited one: getenv() takes the
    // first of two, so the tester's own DISPLAY would win over the test's.
    std::vector<std::string> environmentStrings;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view inherited(*e);
      const std::string_view name = inherited.substr(0, inherited.find('='));
      const bool replaced = std::any_of(
          launch.environment.begin(), launch.environment.end(), [&](const std::string& set) {
            return set.size() > name.size() && set[name.size()] == '=' &&
                   std::string_view(set).starts_with(name);
          });
      if (!replaced) environmentStrings.emplace_back(inherited);
    }
    environmentStrings.insert(environmentStrings.end(), launch.environment.begin(),
                              launch.environment.end());
    std::vector<char*> envp;
    for (std::string& e : environmentStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = launch.outputFile.string();
    const std::string err = launch.errorFile.string();

    pid_ = fork();
    if (pid_ != 0) return;
    const int outFd = launch.outputFd >= 0
                          ? launch.outputFd
                          : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (outFd < 0 || errFd < 0 || inFd < 0) _exit(126);
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // Nothing the test runner left open reaches the program: its descriptor
    // limits are its own.
    if (launch.keptFd < 0) {
      close_range(3, ~0U, 0);
    } else {
      if (launch.keptFd > 3) close_range(3, static_cast<unsigned>(launch.keptFd) - 1, 0);
      close_range(static_cast<unsigned>(launch.keptFd) + 1, ~0U, 0);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : launch.ignoredSignals) std::signal(signal, SIG_IGN);
    for (const auto& [resource, value] : launch.limits) {
      const rlimit limit{value, value};
      if (setrlimit(resource, &limit) != 0) _exit(126);
    }
    if (launch.user && !BecomeUser(*launch.user)) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal) const { kill(pid_, signal); }

  // Waits for the end, at most `timeout` (asleep, through a pidfd): the exit
  // code, or minus the signal that killed it; nothing when it still runs.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    if (!ended_) {
      const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
      if (pidFd >= 0) {
        pollfd ready{pidFd, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(timeout.count()));
        close(pidFd);
        if (n <= 0) return std::nullopt;
      }
      int status = 0;
      if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
      ended_ = true;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    return code_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int code_ = 0;
};

}  // namespace testsupport
