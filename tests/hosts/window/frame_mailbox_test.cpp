// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/window/frame_mailbox.h"

#include <gtest/gtest.h>

#include <thread>

namespace hosts::sdl {
namespace {

platform::VideoFrame FrameNumber(std::uint64_t number) {
  platform::VideoFrame frame;
  frame.number = number;
  frame.pixels.assign(64, static_cast<std::uint8_t>(number));
  return frame;
}

// The display that falls behind sees the newest frame, never an older one,
// and the machine's side never waits for it.
TEST(FrameMailbox, AFrameNotTakenIsReplacedByTheNext) {
  FrameMailbox mailbox;
  for (std::uint64_t number = 1; number <= 3; ++number) {
    platform::VideoFrame frame = FrameNumber(number);
    mailbox.Post(frame);
  }
  platform::VideoFrame taken;
  ASSERT_TRUE(mailbox.Take(taken));
  EXPECT_EQ(taken.number, 3u);
  EXPECT_EQ(taken.pixels, FrameNumber(3).pixels);
  EXPECT_EQ(mailbox.Dropped(), 2u);

  // A frame is handed over in its own buffers, not copied.
  platform::VideoFrame four = FrameNumber(4);
  const std::uint8_t* buffer = four.pixels.data();
  mailbox.Post(four);
  ASSERT_TRUE(mailbox.Take(taken));
  EXPECT_EQ(taken.number, 4u);
  EXPECT_EQ(taken.pixels, FrameNumber(4).pixels);
  EXPECT_EQ(taken.pixels.data(), buffer);
}

// The display's thread sleeps until there is a frame, and wakes for good when
// the run ends, whether it was already waiting or comes later; a frame posted
// before the end is still shown, so the window ends on the run's last picture.
TEST(FrameMailbox, TakeWaitsForAFrameAndEndsWithTheRun) {
  FrameMailbox mailbox;
  platform::VideoFrame taken;
  std::thread machine([&] {
    platform::VideoFrame frame = FrameNumber(7);
    mailbox.Post(frame);
  });
  ASSERT_TRUE(mailbox.Take(taken));
  EXPECT_EQ(taken.number, 7u);
  machine.join();

  bool took = true;
  std::thread display([&] { took = mailbox.Take(taken); });
  mailbox.Close();
  display.join();
  EXPECT_FALSE(took);

  EXPECT_FALSE(mailbox.Take(taken));

  FrameMailbox ending;
  for (std::uint64_t number = 8; number <= 9; ++number) {
    platform::VideoFrame frame = FrameNumber(number);
    ending.Post(frame);
  }
  ending.Close();
  ASSERT_TRUE(ending.Take(taken));
  EXPECT_EQ(taken.number, 9u);
  EXPECT_FALSE(ending.Take(taken));
}

}  // namespace
}  // namespace hosts::sdl
