// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "hosts/capture/output_file.h"

namespace hosts::capture {

// Encodes an 8-bit palette image as a PNG file image. `indices` holds
// width × height palette indices, top row first; `paletteRgb8` holds 256
// entries of red, green, blue with 8-bit components. Throws
// std::invalid_argument when the sizes do not fit together and
// std::runtime_error when compression fails.
std::vector<std::uint8_t> EncodeIndexedPng(int width, int height,
                                           std::span<const std::uint8_t> indices,
                                           std::span<const std::uint8_t> paletteRgb8);

// Encodes as above and writes the result to `path` as `existing` says: over
// any file there, whole in place of a regular file, or only as a new file. Throws
// std::runtime_error naming the path when the file cannot be written.
void WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                     std::span<const std::uint8_t> indices,
                     std::span<const std::uint8_t> paletteRgb8,
                     Existing existing = Existing::kReplace);

}  // namespace hosts::capture
