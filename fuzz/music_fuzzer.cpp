// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <cstdlib>

#include "fuzz/player_fuzz_entry.h"

// Hands each libFuzzer input to the player check and aborts on a reported failure, so the fuzzer
// records that input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = fuzz::PlayFuzzInput({data, size});
  if (!failure.empty()) {
    std::fprintf(stderr, "music player: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
