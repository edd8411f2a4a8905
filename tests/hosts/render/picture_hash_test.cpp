// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/render/picture_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "hosts/render/render.h"

namespace hosts::render {
namespace {

// Pins the hash to known values, then checks that PictureHash and RendersAlike agree on which
// frames show the same picture. TextFrame and GraphicsFrame supply a base frame for each mode.
// Every case builds its base twice, changes one copy and states whether the two should still count
// as alike.
TEST(Fnv1a, KnownValues) {
  Fnv1a empty;
  // With nothing added, the value is the offset basis of 64-bit FNV-1a.
  EXPECT_EQ(empty.value(), 0xCBF29CE484222325ull);
  Fnv1a a;
  const std::array<std::uint8_t, 1> letter = {'a'};
  a.Add(letter);
  EXPECT_EQ(a.value(), 0xAF63DC4C8601EC8Cull);
  // A word goes in as its bytes, low first, on every host.
  Fnv1a word;
  // The seven zero bytes count too: each still multiplies the hash by the prime, so this is not
  // the value of the single letter above.
  word.Add(std::uint64_t{'a'});
  Fnv1a bytes;
  const std::array<std::uint8_t, 8> littleEndian = {'a', 0, 0, 0, 0, 0, 0, 0};
  bytes.Add(littleEndian);
  EXPECT_EQ(word.value(), bytes.value());
  // The text always has 16 upper-case digits, padded with zeros on the left.
  EXPECT_EQ(HashText(0xAF63DC4C8601EC8Cull), "0xAF63DC4C8601EC8C");
  EXPECT_EQ(HashText(1), "0x0000000000000001");
}

platform::VideoFrame TextFrame() {
  platform::VideoFrame frame;
  frame.mode = platform::VideoMode::kText80x25;
  // Characters and attributes alike are set to 07h, across 80 * 26 * 2 = 4160 bytes.
  frame.cells.assign(
      static_cast<std::size_t>(platform::kTextColumns) * platform::kTextRowsScanned * 2, 0x07);
  // A hidden cursor would make changes to its shape or place invisible. The cases that move the
  // start to 13 or the end to 14 still leave it shown.
  frame.cursorStart = 14;  // shown
  frame.cursorEnd = 15;
  // Column and row must differ, or the case that swaps them would change nothing.
  frame.cursorColumn = 3;
  frame.cursorRow = 2;
  return frame;
}

platform::VideoFrame GraphicsFrame() {
  platform::VideoFrame frame;
  frame.mode = platform::VideoMode::kGraphics320x200;
  frame.pixels.assign(
      static_cast<std::size_t>(platform::kGraphicsWidth) * platform::kGraphicsHeight, 0);
  return frame;
}

// Frames hash alike exactly when they draw the same picture: what the screen
// shows counts, the time and the memory a mode does not show do not.
TEST(PictureHash, FramesHashAlikeExactlyWhenTheyRenderAlike) {
  struct Case {
    const char* change;
    std::function<platform::VideoFrame()> base;
    std::function<void(platform::VideoFrame&)> apply;
    bool alike;
  };
  // The cursor's blink turns every 8 frames and the characters' every 16. Frame 1 is therefore in
  // the same phase as frame 0, frame 8 flips the cursor, frame 16 flips the characters, and frame
  // 32 is back where both began. In mode 13h the whole palette counts: entry 255 matters although
  // every pixel is 0.
  const std::vector<Case> cases = {
      {"text: the time", TextFrame, [](auto& f) { f.time = 123'456'789; }, true},
      {"text: a frame later", TextFrame, [](auto& f) { f.number = 1; }, true},
      {"text: 32 frames later", TextFrame, [](auto& f) { f.number = 32; }, true},
      {"text: the cursor's blink phase", TextFrame, [](auto& f) { f.number = 8; }, false},
      {"text: the characters' blink phase", TextFrame, [](auto& f) { f.number = 16; }, false},
      {"text: a character", TextFrame, [](auto& f) { f.cells[160] = 'A'; }, false},
      {"text: an attribute in the 26th row", TextFrame, [](auto& f) { f.cells.back() = 0x1F; },
       false},
      {"text: a colour", TextFrame, [](auto& f) { f.dac[7 * 3 + 2] = 1; }, false},
      {"text: the row scan", TextFrame, [](auto& f) { f.presetRowScan = 1; }, false},
      {"text: the cursor's start", TextFrame, [](auto& f) { f.cursorStart = 13; }, false},
      {"text: the cursor's end", TextFrame, [](auto& f) { f.cursorEnd = 14; }, false},
      {"text: the cursor's column", TextFrame, [](auto& f) { f.cursorColumn = 4; }, false},
      {"text: the cursor's row", TextFrame, [](auto& f) { f.cursorRow = 3; }, false},
      // Row and column packed side by side must not trade places.
      {"text: the cursor's row and column swapped", TextFrame,
       [](auto& f) { std::swap(f.cursorRow, f.cursorColumn); }, false},
      {"text: the mode", TextFrame,
       [](auto& f) {
         f.mode = platform::VideoMode::kGraphics320x200;
         // A graphics frame needs all 64,000 pixels to be drawn, and the text base does not fill
         // them.
         f.pixels.assign(
             static_cast<std::size_t>(platform::kGraphicsWidth) * platform::kGraphicsHeight, 0x07);
       },
       false},
      {"13h: the time and number", GraphicsFrame,
       [](auto& f) {
         f.time = 5;
         f.number = 8;
       },
       true},
      {"13h: text memory", GraphicsFrame, [](auto& f) { f.cells.assign(4160, 'A'); }, true},
      {"13h: the cursor", GraphicsFrame, [](auto& f) { f.cursorRow = 5; }, true},
      {"13h: a pixel", GraphicsFrame, [](auto& f) { f.pixels[64'000 - 1] = 1; }, false},
      {"13h: a colour", GraphicsFrame, [](auto& f) { f.dac[255 * 3] = 63; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Both frames are built afresh, so the applied change is the only difference between them.
    const platform::VideoFrame a = c.base();
    platform::VideoFrame b = c.base();
    c.apply(b);
    EXPECT_EQ(RendersAlike(a, b), c.alike);
    EXPECT_EQ(PictureHash(a) == PictureHash(b), c.alike);
  }
}

}  // namespace
}  // namespace hosts::render
