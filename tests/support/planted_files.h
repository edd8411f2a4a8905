// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// What can stand at an output file's name before it is written. Each must be
// left exactly as it was, and so must the file a link or a hard link leads to.
enum class Planted { kFile, kLink, kDanglingLink, kHardLink, kFifo, kDevice, kFolder };

struct PlantedCase {
  Planted planted;
  const char* name;
};
inline constexpr PlantedCase kPlanted[] = {
    {Planted::kFile, "a file"},
    {Planted::kLink, "a link to a file"},
    {Planted::kDanglingLink, "a dangling link"},
    {Planted::kHardLink, "a hard link to a file"},
    {Planted::kFifo, "a FIFO"},
    {Planted::kDevice, "a device"},
    {Planted::kFolder, "a folder"},
};

// What a planted thing is, to compare before and after: its type, device
// number, link count, and its link target, content or (a folder's) names.
inline std::string Describe(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  struct stat there {};
  if (lstat(path.c_str(), &there) != 0) return "nothing";
  std::string d = std::to_string(there.st_mode & S_IFMT) + " " + std::to_string(there.st_rdev) +
                  " links " + std::to_string(there.st_nlink) + " ";
  if (S_ISLNK(there.st_mode)) return d + fs::read_symlink(path).string();
  if (S_ISREG(there.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    return d + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (S_ISDIR(there.st_mode)) {
    for (const auto& entry : fs::directory_iterator(path)) d += entry.path().filename().string();
  }
  return d;
}

// Plants `what` at `path`, with the file a link leads to at `elsewhere`.
// False when this account cannot make it (a device needs root).
inline bool Plant(Planted what, const std::filesystem::path& path,
                  const std::filesystem::path& elsewhere) {
  namespace fs = std::filesystem;
  std::ofstream(elsewhere) << "the user's own";
  switch (what) {
    case Planted::kFile:
      std::ofstream(path) << "the user's own file";
      return true;
    case Planted::kLink:
      fs::create_symlink(elsewhere, path);
      return true;
    case Planted::kDanglingLink:
      fs::remove(elsewhere);
      fs::create_symlink(elsewhere, path);
      return true;
    case Planted::kHardLink:
      fs::create_hard_link(elsewhere, path);
      return true;
    case Planted::kFifo:
      return mkfifo(path.c_str(), 0600) == 0;
    case Planted::kDevice:
      // The null device's numbers: harmless if anything did write to it.
      return geteuid() == 0 && mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case Planted::kFolder:
      fs::create_directory(path);
      std::ofstream(path / "inside") << "kept";
      return true;
  }
  return false;
}

}  // namespace testsupport
