// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/gpu_device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace hosts::sdl {
namespace {

namespace fs = std::filesystem;

// A device folder as a system shows it; names ending in '/' are folders.
struct DevicesCase {
  // Streamed into the failure message, as the loop's expectation is the same line for every case.
  const char* what;
  std::vector<std::string> nodes;
  bool gpu;
};

// Each case builds its own scratch folder and compares HasGpuDevice's answer for it with the
// expected one. The nodes are plain files, so a card or render node has to be recognised by its
// name and place, not by being a real device.
TEST(GpuDevice, OnlyAGraphicsNodeCountsAsAGpu) {
  const DevicesCase cases[] = {
      {"no dri folder (a container, a virtual machine without one)", {"null", "tty0"}, false},
      {"an empty dri folder", {"dri/"}, false},
      {"only the dri folder's links by path", {"dri/", "dri/by-path/"}, false},
      {"a render node alone (a GPU without a display)", {"dri/", "dri/renderD128"}, true},
      {"a card with its render node", {"dri/", "dri/card0", "dri/renderD128"}, true},
      {"NVIDIA's own driver", {"nvidia0", "nvidiactl"}, true},
      {"a dri that is a file, not a folder", {"dri"}, false},
  };
  for (const DevicesCase& c : cases) {
    testsupport::ScratchDirectory devices;
    // Order matters: "dri/" has to come before "dri/renderD128" in a list, because opening a file
    // does not create its parent folder and a failed open goes unnoticed here.
    for (const std::string& node : c.nodes) {
      if (node.ends_with('/')) {
        fs::create_directories(devices.path() / node);
      } else {
        std::ofstream(devices.path() / node).put('\0');
      }
    }
    EXPECT_EQ(HasGpuDevice(devices.path()), c.gpu) << c.what;
  }
  // A path that does not exist has to give false, not an exception.
  testsupport::ScratchDirectory empty;
  EXPECT_FALSE(HasGpuDevice(empty.path() / "missing")) << "a device folder that is not there";
}

}  // namespace
}  // namespace hosts::sdl
