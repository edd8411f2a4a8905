// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG encoder, checked by taking its output apart again with zlib.

#include "hosts/capture/indexed_png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>

#include "tests/assets/test_files.h"

namespace hosts::capture {
namespace {

// Takes encoded images apart independently of the encoder: the file is split into chunks, the IDAT
// data is joined and inflated, and the rows are compared with the indices that went in. The
// integers read here are stored most significant byte first. The helpers report faults with
// EXPECT, so a test carries on after one and its own ASSERTs guard the later reads. Further tests
// cover refused arguments and writing to disk.
std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Holds only the four-letter type and the payload; the length and checksum are used up while
// splitting.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// Splits a PNG file into its chunks, checking each checksum on the way.
std::vector<Chunk> ReadChunks(const std::vector<std::uint8_t>& png) {
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  std::vector<Chunk> chunks;
  std::size_t at = signature.size();
  // Twelve bytes is the smallest chunk: length, type and checksum of four bytes each around no
  // data. A 13-byte IHDR moves `at` from 8 to 33.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = BigEndian32(png, at);
    Chunk chunk{std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                {png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                 png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length)}};
    // The checksum covers type and data but not the length field, hence the start at +4 and the
    // span of length + 4.
    const uLong crc = crc32(0L, png.data() + at + 4, length + 4);
    EXPECT_EQ(BigEndian32(png, at + 8 + length), crc) << chunk.type;
    chunks.push_back(std::move(chunk));
    at += 12 + length;
  }
  // Fewer than twelve stray bytes end the loop quietly and are caught here.
  EXPECT_EQ(at, png.size());
  return chunks;
}

// `size` is the expected length. uncompress takes the buffer's capacity in outSize and leaves the
// number of bytes written there, so the caller can compare the result's size with what it
// expected.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& compressed, std::size_t size) {
  std::vector<std::uint8_t> out(size + 1);  // one spare byte shows a stream that is too long
  uLongf outSize = static_cast<uLongf>(out.size());
  EXPECT_EQ(
      uncompress(out.data(), &outSize, compressed.data(), static_cast<uLong>(compressed.size())),
      Z_OK);
  out.resize(outSize);
  return out;
}

std::vector<std::uint8_t> TestPalette() {
  std::vector<std::uint8_t> palette(768);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // Byte values repeat after 256, yet all 256 colours differ, so a shifted or swapped entry
    // shows. Entry 0 is 3, 10, 17.
    palette[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  return palette;
}

TEST(IndexedPng, DecodesBackToTheSameImage) {
  struct Size {
    int width;
    int height;
  };
  for (const Size size : {Size{1, 1}, Size{7, 3}, Size{320, 200}, Size{960, 600}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(size.width * size.height));
    for (std::size_t i = 0; i < indices.size(); ++i) {
      // The shifted term keeps the pattern from repeating every 256 pixels. For i = 32 it gives
      // 992 ^ 1 = 993, stored as 225.
      indices[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 5));
    }
    const std::vector<std::uint8_t> palette = TestPalette();
    const auto chunks = ReadChunks(EncodeIndexedPng(size.width, size.height, indices, palette));

    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    const auto& header = chunks[0].data;
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(BigEndian32(header, 0), static_cast<std::uint32_t>(size.width));
    EXPECT_EQ(BigEndian32(header, 4), static_cast<std::uint32_t>(size.height));
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin() + 8, header.end()),
              (std::vector<std::uint8_t>{8, 3, 0, 0, 0}));  // 8-bit palette, no interlace
    EXPECT_EQ(chunks[1].type, "PLTE");
    EXPECT_EQ(chunks[1].data, palette);

    std::vector<std::uint8_t> compressed;
    // PNG allows one zlib stream to be spread over several IDAT chunks, so the pieces are joined
    // in file order before inflating.
    for (const Chunk& chunk : chunks) {
      if (chunk.type == "IDAT") {
        compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
      }
    }
    // Each row is preceded by a filter byte: a 7x3 image has a stride of 8 and inflates to 24
    // bytes.
    const std::size_t stride = static_cast<std::size_t>(size.width) + 1;
    const auto raw = Inflate(compressed, stride * static_cast<std::size_t>(size.height));
    ASSERT_EQ(raw.size(), stride * static_cast<std::size_t>(size.height));
    for (int y = 0; y < size.height; ++y) {
      const auto line =
          raw.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y));
      // Filter type 0 stores the pixels unchanged, which is what lets the row be compared directly
      // with the indices.
      ASSERT_EQ(line[0], 0) << "filter type of row " << y;
      ASSERT_TRUE(std::equal(line + 1, line + static_cast<std::ptrdiff_t>(stride),
                             indices.begin() + static_cast<std::ptrdiff_t>(y * size.width)))
          << "row " << y;
    }
  }
}

TEST(IndexedPng, RefusesSizesThatDoNotFit) {
  const std::vector<std::uint8_t> palette = TestPalette();
  // Six indices suit 2x3, so the last call can fail only for its palette, one byte short of 768;
  // 2x2 would need four.
  const std::vector<std::uint8_t> six(6);
  EXPECT_THROW(EncodeIndexedPng(0, 6, six, palette), std::invalid_argument);
  EXPECT_THROW(EncodeIndexedPng(2, -3, six, palette), std::invalid_argument);
  EXPECT_THROW(EncodeIndexedPng(2, 2, six, palette), std::invalid_argument);
  EXPECT_THROW(EncodeIndexedPng(2, 3, six, std::vector<std::uint8_t>(767)), std::invalid_argument);
}

TEST(IndexedPng, WritesTheEncodedBytesOrSaysWhyNot) {
  const assets::test::TempDir dir;
  const std::vector<std::uint8_t> palette = TestPalette();
  const std::vector<std::uint8_t> indices = {1, 2, 3, 4};
  const auto path = dir.path() / "frame.png";
  WriteIndexedPng(path, 2, 2, indices, palette);
  EXPECT_EQ(assets::test::ReadBytes(path), EncodeIndexedPng(2, 2, indices, palette));

  const auto unwritable = dir.path() / "no such folder" / "frame.png";
  // A try block instead of EXPECT_THROW, because the message must also name the path that could
  // not be written.
  try {
    WriteIndexedPng(unwritable, 2, 2, indices, palette);
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(unwritable.string()), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace hosts::capture
