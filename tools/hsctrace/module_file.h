// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The intro's loader takes no module of 64 KiB or more; neither do the tools,
// so that what they play is what the intro could.
inline constexpr std::size_t kLargestModuleBytes = 0xFFFF;

// Reads a module for hsctrace and hscwav: a regular file (not a folder, a
// device or a pipe, which could be read without end) of at most
// kLargestModuleBytes. Throws std::runtime_error naming the file and why not.
std::vector<std::uint8_t> ReadModuleFile(const std::string& file);

}  // namespace tools
