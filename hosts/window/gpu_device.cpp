// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/gpu_device.h"

#include <string>
#include <system_error>

namespace hosts::sdl {

// Checks for NVIDIA's control node, then scans dri by name prefix. The error_code overloads turn a
// missing or unreadable directory into false instead of an exception.
bool HasGpuDevice(const std::filesystem::path& devices) {
  std::error_code error;
  if (std::filesystem::exists(devices / "nvidiactl", error)) return true;
  for (std::filesystem::directory_iterator node(devices / "dri", error), end; !error && node != end;
       node.increment(error)) {
    const std::string name = node->path().filename().string();
    if (name.starts_with("card") || name.starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace hosts::sdl
