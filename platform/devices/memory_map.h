// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::memory {

// Real-mode segments of the memory windows the program addresses.
inline constexpr std::uint16_t kBiosDataSegment = 0x0040;
inline constexpr std::uint16_t kGraphicsSegment = 0xA000;
inline constexpr std::uint16_t kTextSegment = 0xB800;

inline constexpr std::size_t kBiosDataSize = 256;
inline constexpr std::size_t kGraphicsWindowSize = 65536;
inline constexpr std::size_t kTextWindowSize = 32768;

}  // namespace platform::memory
