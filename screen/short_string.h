// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace screen {

// A length-prefixed string of up to 255 characters of code page 437: the
// routines keep their own copy of a text in one of these, so the caller's
// text is never touched. A longer text is cut to 255 characters, as the
// assignment to such a string always did.
struct ShortString {
  static constexpr std::size_t kCapacity = 255;

  void Assign(std::string_view text) {
    length = static_cast<std::uint8_t>(std::min(text.size(), kCapacity));
    std::copy_n(text.begin(), length, characters.begin());
  }
  std::string_view View() const { return {characters.data(), length}; }

  std::uint8_t length = 0;
  std::array<char, kCapacity> characters{};
};

}  // namespace screen
