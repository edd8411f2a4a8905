// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The intro's temporary file, in its current directory.
inline constexpr const char* kTemporaryFile = "TeMP.FLi";

// A file's bytes; empty when it cannot be read.
inline std::string Content(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A socket bound at `path`, left there when the descriptor closes. Aborts when
// it cannot be made: it may run in a child, under another account.
inline void MakeSocket(const std::filesystem::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
  close(fd);
}

// What may stand under the temporary file's name, or in its way, when the
// program starts: how a test puts it there (as the account that then runs the
// program, in that run's directory), the exit code the program ends with as
// root and as an ordinary user (0 when it gets through), and whether what
// stands on disk afterwards is right (`ran`: the program got through). The
// file system's tests take these through the run time, the whole runs
// through the program.
struct NameCase {
  const char* what;
  std::function<void(const std::filesystem::path& directory)> prepare;
  int asRoot;
  int asUser;
  std::function<bool(const std::filesystem::path& directory, bool ran)> left;
};

inline std::vector<NameCase> NameCases() {
  namespace fs = std::filesystem;
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms unwritableDirectory = fs::perms::owner_read | fs::perms::owner_exec;
  auto name = [](const fs::path& d) { return d / kTemporaryFile; };
  auto nothingLeft = [=](const fs::path& d, bool) {
    return !fs::exists(fs::symlink_status(name(d)));
  };
  auto precious = [](const fs::path& d) { std::ofstream(d / "precious") << "keep me"; };
  auto preciousKept = [](const fs::path& d) {
    return Content(d / "precious") == "keep me" && fs::hard_link_count(d / "precious") == 1;
  };
  return {
      {"nothing", [](const fs::path&) {}, 0, 0, nothingLeft},
      {"a file of this account left by an earlier run",
       [=](const fs::path& d) { std::ofstream(name(d)) << "left behind"; }, 0, 0, nothingLeft},
      {"a read-only file",
       [=](const fs::path& d) {
         std::ofstream(name(d)) << "keep me";
         fs::permissions(name(d), readOnly);
       },
       5, 5,
       [=](const fs::path& d, bool) {
         return Content(name(d)) == "keep me" && fs::status(name(d)).permissions() == readOnly;
       }},
      {"a directory", [=](const fs::path& d) { fs::create_directory(name(d)); }, 5, 5,
       [=](const fs::path& d, bool) { return fs::is_empty(name(d)); }},
      {"a symbolic link to a file",
       [=](const fs::path& d) {
         precious(d);
         fs::create_symlink(d / "precious", name(d));
       },
       5, 5,
       [=](const fs::path& d, bool) {
         return fs::read_symlink(name(d)) == d / "precious" && preciousKept(d);
       }},
      {"a symbolic link to nothing yet",
       [=](const fs::path& d) { fs::create_symlink(d / "elsewhere", name(d)); }, 5, 5,
       [=](const fs::path& d, bool) {
         return fs::is_symlink(name(d)) && !fs::exists(fs::symlink_status(d / "elsewhere"));
       }},
      // Opened for writing in the plain way, a FIFO would wait for a reader.
      {"a FIFO", [=](const fs::path& d) { mkfifo(name(d).c_str(), 0666); }, 5, 5,
       [=](const fs::path& d, bool) { return fs::is_fifo(fs::symlink_status(name(d))); }},
      {"a socket", [=](const fs::path& d) { MakeSocket(name(d)); }, 5, 5,
       [=](const fs::path& d, bool) { return fs::is_socket(fs::symlink_status(name(d))); }},
      {"a hard link to another file",
       [=](const fs::path& d) {
         precious(d);
         fs::create_hard_link(d / "precious", name(d));
       },
       0, 0, [=](const fs::path& d, bool ran) { return nothingLeft(d, ran) && preciousKept(d); }},
      {"nothing, in a directory the account may not write",
       [=](const fs::path& d) { fs::permissions(d, unwritableDirectory); }, 0, 5, nothingLeft},
      {"a file of this account, in a directory the account may not write",
       [=](const fs::path& d) {
         std::ofstream(name(d)) << "left behind";
         fs::permissions(d, unwritableDirectory);
       },
       0, 5,
       [=](const fs::path& d, bool ran) {
         return ran ? nothingLeft(d, ran) : Content(name(d)) == "left behind";
       }},
  };
}

// Disks too small for the temporary file: the options of the small tmpfs
// (RunOnSmallDisk), the exit code, and the bytes of the file left behind (-1:
// no file).
struct SmallDiskCase {
  const char* what;
  const char* options;
  int code;
  int left;
};
inline constexpr SmallDiskCase kSmallDiskCases[] = {
    // The part that was taken stays on disk.
    {"a full disk", "size=8k,mode=0755", 101, 8192},
    // The root directory takes the only inode: the name cannot be made.
    {"no free inodes", "nr_inodes=1,mode=0755", 5, -1},
};

}  // namespace testsupport
