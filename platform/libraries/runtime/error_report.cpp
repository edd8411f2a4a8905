// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>

#include "platform/libraries/runtime/runtime.h"

namespace platform {
namespace {

std::uint16_t LocationSegment(std::string_view file) {
  // The source file's own name, not its path, so every build directory and
  // every run of one build name a call site alike (FNV-1a folded to 16 bits).
  const auto slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char c : file) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

}  // namespace

std::string RuntimeErrorReport(int code, const std::source_location& where) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", code,
                LocationSegment(where.file_name()), static_cast<unsigned>(where.line() & 0xFFFF));
  return text;
}

}  // namespace platform
