// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/player_fuzz_entry.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

// Every input the fuzzer keeps, seeds and findings alike, stays fixed.
TEST(FuzzCorpusTest, EveryKeptInputPlaysSafely) {
  const fs::path corpus = INTRO_FUZZ_CORPUS;
  // Iterating a missing directory would throw, so this stops the test with the path instead.
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  bool any = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    // Without this flag an empty directory would pass with nothing played.
    any = true;
    // Binary mode and the unformatted iterators below keep every byte, line ends and whitespace
    // included.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    EXPECT_EQ(PlayFuzzInput(input), "") << entry.path().filename();
  }
  EXPECT_TRUE(any) << "the corpus holds no input";
}

}  // namespace
}  // namespace fuzz
