// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testsupport {

// Runs `body` in a child that sees a small tmpfs mounted on `directory`
// (`options` such as "size=8k" or "nr_inodes=1"), in a mount namespace of its
// own: nobody else ever sees the mount, and it goes with the child. Nothing
// when mounting is not allowed here (it needs root); otherwise the numbers the
// body returned. What the body leaves on the small disk is gone after it, so
// it looks at the disk itself.
inline std::optional<std::vector<int>> RunOnSmallDisk(
    const std::filesystem::path& directory, const std::string& options,
    const std::function<std::vector<int>()>& body) {
  return RunInChild(
      [&] {
        return unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) ==
                   0;
      },
      body);
}

}  // namespace testsupport
