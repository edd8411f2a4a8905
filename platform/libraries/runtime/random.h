// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The run time's random numbers: a 32-bit linear congruential generator whose
// draw of Random(n) is the top half of seed * n.
namespace platform::random {

inline constexpr std::uint32_t kMultiplier = 134775813u;

// The draw a seed gives: 0 to n - 1.
constexpr std::uint16_t Scaled(std::uint32_t seed, std::uint16_t n) {
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
}

constexpr std::uint16_t Draw(std::uint32_t& seed, std::uint16_t n) {
  seed = seed * kMultiplier + 1u;
  return Scaled(seed, n);
}

// The generator i + 1 steps at once: seed -> multiplier[i] * seed + increment[i].
struct Jumps {
  std::array<std::uint32_t, 32> multiplier{};
  std::array<std::uint32_t, 32> increment{};
};

constexpr Jumps MakeJumps() {
  Jumps jumps;
  std::uint32_t multiplier = 1;
  std::uint32_t increment = 0;
  for (std::size_t i = 0; i < jumps.multiplier.size(); ++i) {
    multiplier *= kMultiplier;
    increment = increment * kMultiplier + 1u;
    jumps.multiplier[i] = multiplier;
    jumps.increment[i] = increment;
  }
  return jumps;
}

inline constexpr Jumps kJumps = MakeJumps();

// kCount (1 to 32) draws of Random(n), the seed as many steps on; bit i of the
// result is set when draw i gives 0. Each draw's seed comes straight from the
// first, so the draws need not wait on each other.
template <int kCount>
constexpr std::uint32_t ZeroDraws(std::uint32_t& seed, std::uint16_t n) {
  static_assert(kCount >= 1 && kCount <= 32);
  std::uint32_t zeros = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::uint32_t stepped = kJumps.multiplier[i] * seed + kJumps.increment[i];
    zeros |= static_cast<std::uint32_t>(Scaled(stepped, n) == 0) << i;
  }
  seed = kJumps.multiplier[kCount - 1] * seed + kJumps.increment[kCount - 1];
  return zeros;
}

}  // namespace platform::random
