// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using hosts::video::ProgressLine;
constexpr platform::Nanos kSecond = platform::kNanosPerSecond;

TEST(ProgressLine, SaysTheMachineTimeDoneOfTheBoundAndTheSpeed) {
  EXPECT_EQ(ProgressLine::Text(12'340'000'000, 600 * kSecond, 2.0),
            "intro: recording 12.3 s of at most 600 s, 6.2 x real time");
  // Before any wall time has passed there is no speed to tell.
  EXPECT_EQ(ProgressLine::Text(0, 90 * kSecond, 0.0), "intro: recording 0.0 s of at most 90 s");
}

TEST(ProgressLine, WritesNothingBeforeItsFirstRedrawAndClearsOnlyWhatItDrew) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ProgressLine line(stream, 600 * kSecond);
  line.Update(kSecond);  // at once: too soon to draw
  line.End();
  EXPECT_EQ(std::ftell(stream), 0L);
  std::fclose(stream);
}

}  // namespace
