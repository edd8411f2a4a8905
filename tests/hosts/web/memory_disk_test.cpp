// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/memory_disk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace hosts::web {
namespace {

// What the intro does with its disk: the unpacked music out to a file, back
// in, and the file deleted.
TEST(MemoryDisk, AFileWrittenReadsBackUntilDeleted) {
  MemoryDisk disk;
  const std::array<std::uint8_t, 5> bytes = {1, 2, 3, 4, 5};
  const auto created = disk.Create("MUSIC.TMP");
  ASSERT_EQ(created.error, 0);
  EXPECT_EQ(disk.Write(created.handle, bytes).bytes, bytes.size());
  // The second write goes on where the first stopped, so the file holds 5 + 2 = 7 bytes, ending in
  // 1, 2 again.
  EXPECT_EQ(disk.Write(created.handle, std::span(bytes).first(2)).bytes, 2u);
  EXPECT_EQ(disk.Close(created.handle), 0);

  // A fresh handle reads from the start of the file, whatever the closed one had reached.
  const auto opened = disk.Open("MUSIC.TMP");
  ASSERT_EQ(opened.error, 0);
  EXPECT_EQ(disk.FileLength(opened.handle).bytes, 7u);
  std::vector<std::uint8_t> back(10);
  const auto first = disk.Read(opened.handle, std::span(back).first(4));
  // Six bytes are asked for but 7 - 4 = 3 are left, so the count comes back short.
  const auto rest = disk.Read(opened.handle, std::span(back).subspan(4));
  EXPECT_EQ(first.bytes, 4u);
  EXPECT_EQ(rest.bytes, 3u);  // fewer than asked for at the end
  // The buffer had 10 bytes to leave room for a short read; the three that no read filled are cut
  // off before comparing.
  back.resize(7);
  EXPECT_EQ(back, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 1, 2}));
  EXPECT_EQ(disk.Read(opened.handle, back).bytes, 0u);
  EXPECT_EQ(disk.Close(opened.handle), 0);

  EXPECT_EQ(disk.Delete("MUSIC.TMP"), 0);
  // Once the file is gone, opening it and deleting it again both give error 2.
  EXPECT_EQ(disk.Open("MUSIC.TMP").error, 2);
  EXPECT_EQ(disk.Delete("MUSIC.TMP"), 2);
}

TEST(MemoryDisk, CreatingAgainEmptiesTheFile) {
  MemoryDisk disk;
  const std::array<std::uint8_t, 3> bytes = {7, 8, 9};
  const int first = disk.Create("A").handle;
  disk.Write(first, bytes);
  disk.Close(first);
  // The name still exists here with three bytes in it, so a length of 0 shows that Create
  // truncates.
  const int second = disk.Create("A").handle;
  EXPECT_EQ(disk.FileLength(second).bytes, 0u);
}

TEST(MemoryDisk, HandlesRunOutAndComeBackWhenClosed) {
  MemoryDisk disk;
  std::vector<int> handles;
  // Each name is new, so what runs out is the handles. The use of handles[3] below needs a limit
  // of at least four.
  for (std::size_t k = 0; k < MemoryDisk::kMaxOpenFiles; ++k) {
    const auto opened = disk.Create("F" + std::to_string(k));
    ASSERT_EQ(opened.error, 0);
    handles.push_back(opened.handle);
  }
  EXPECT_EQ(disk.Create("ONE.MORE").error, 4);
  EXPECT_EQ(disk.Close(handles[3]), 0);
  EXPECT_EQ(disk.Close(handles[3]), 6);  // already closed
  // Only one handle is free by now, so the new file must get that same number, and the refused
  // Create before it must not have used anything up.
  EXPECT_EQ(disk.Create("ONE.MORE").handle, handles[3]);
}

}  // namespace
}  // namespace hosts::web
