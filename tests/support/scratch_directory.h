// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/child_process.h"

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

// The ordinary account that tests run as when they are started as root.
inline constexpr uid_t kOrdinaryUser = 65534;

// Permissions do not bind root, so as root `body` runs in a child that has
// become an ordinary user and owns `directory`; otherwise it runs here.
// Returns the numbers the body returned.
inline std::vector<int> RunAsOrdinaryUser(const std::filesystem::path& directory,
                                          const std::function<std::vector<int>()>& body) {
  if (geteuid() != 0) return body();
  if (chown(directory.c_str(), kOrdinaryUser, kOrdinaryUser) != 0) return {};
  return RunInChild([] { return BecomeUser(kOrdinaryUser); }, body).value_or(std::vector<int>{});
}

}  // namespace testsupport
