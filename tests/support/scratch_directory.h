#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

// A directory of its own for one test, removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "intro-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Permissions do not bind root, so as root `body` runs in a child that has
// become an ordinary user and owns `directory`; otherwise it runs here.
// Returns the numbers the body returned.
inline std::vector<int> RunAsOrdinaryUser(const std::filesystem::path& directory,
                                          const std::function<std::vector<int>()>& body) {
  if (geteuid() != 0) return body();
  constexpr uid_t kNobody = 65534;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  if (chown(directory.c_str(), kNobody, kNobody) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
    const std::vector<int> numbers = body();
    const ssize_t written = write(pipeFds[1], numbers.data(), numbers.size() * sizeof(int));
    _exit(written < 0 ? 1 : 0);
  }
  close(pipeFds[1]);
  std::vector<int> numbers(64);
  const ssize_t n = read(pipeFds[0], numbers.data(), numbers.size() * sizeof(int));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  numbers.resize(n > 0 ? static_cast<std::size_t>(n) / sizeof(int) : 0);
  return numbers;
}

}  // namespace testsupport
