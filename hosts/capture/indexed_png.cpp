// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/capture/indexed_png.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

namespace hosts::capture {
namespace {

constexpr std::size_t kPaletteEntries = 256;
constexpr std::size_t kPaletteBytes = kPaletteEntries * 3;

// Recordings write many frames, so speed matters more than the last few
// percent of size; level 3 keeps most of the ratio of the default level.
constexpr int kCompressionLevel = 3;

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void AppendChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                 std::span<const std::uint8_t> data) {
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeStart = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The chunk checksum covers the type and the data, not the length.
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32_z(crc, out.data() + typeStart, out.size() - typeStart);
  AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& raw) {
  uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> compressed(compressedSize);
  const int result = compress2(compressed.data(), &compressedSize, raw.data(),
                               static_cast<uLong>(raw.size()), kCompressionLevel);
  if (result != Z_OK) {
    throw std::runtime_error("PNG encoding: zlib compression failed with code " +
                             std::to_string(result));
  }
  compressed.resize(compressedSize);
  return compressed;
}

}  // namespace

std::vector<std::uint8_t> EncodeIndexedPng(int width, int height,
                                           std::span<const std::uint8_t> indices,
                                           std::span<const std::uint8_t> paletteRgb8) {
  if (width <= 0 || height <= 0) {
    throw std::invalid_argument("PNG encoding: width and height must be positive, got " +
                                std::to_string(width) + "x" + std::to_string(height));
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width);
  const std::size_t pixelCount = rowBytes * static_cast<std::size_t>(height);
  if (indices.size() != pixelCount) {
    throw std::invalid_argument("PNG encoding: expected " + std::to_string(pixelCount) +
                                " indices for " + std::to_string(width) + "x" +
                                std::to_string(height) + ", got " + std::to_string(indices.size()));
  }
  if (paletteRgb8.size() != kPaletteBytes) {
    throw std::invalid_argument("PNG encoding: expected a palette of " +
                                std::to_string(kPaletteBytes) + " bytes, got " +
                                std::to_string(paletteRgb8.size()));
  }
  // zlib takes the whole scan-line buffer in one call, so it must fit in a uLong.
  if ((rowBytes + 1) * static_cast<std::size_t>(height) > std::numeric_limits<uLong>::max()) {
    throw std::invalid_argument("PNG encoding: image too large");
  }

  // Every scan line starts with filter type 0: palette indices gain little
  // from prediction and it keeps the encoder cheap.
  std::vector<std::uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
  for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
    raw.push_back(0);
    const auto line = indices.subspan(row * rowBytes, rowBytes);
    raw.insert(raw.end(), line.begin(), line.end());
  }

  std::vector<std::uint8_t> header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(height));
  header.push_back(8);  // bits per index
  header.push_back(3);  // colour type: palette
  header.push_back(0);  // compression: deflate
  header.push_back(0);  // filter method
  header.push_back(0);  // no interlace

  std::vector<std::uint8_t> png(kSignature.begin(), kSignature.end());
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "PLTE", paletteRgb8);
  AppendChunk(png, "IDAT", Compress(raw));
  AppendChunk(png, "IEND", {});
  return png;
}

void WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                     std::span<const std::uint8_t> indices,
                     std::span<const std::uint8_t> paletteRgb8, Existing existing) {
  WriteWholeFile(path, EncodeIndexedPng(width, height, indices, paletteRgb8), existing);
}

}  // namespace hosts::capture
