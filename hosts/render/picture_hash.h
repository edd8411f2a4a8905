// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/devices/vga/frame.h"

namespace hosts::render {

// FNV-1a, 64 bits: cheap, and the same figure on every host and in the page.
class Fnv1a {
 public:
  void Add(std::span<const std::uint8_t> bytes);
  void Add(std::uint64_t word);  // its eight bytes, low first
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325ull;
};

// A hash of the picture a frame shows, taken from the frame's content rather
// than from its rendering, so that a host can note it for every frame at
// little cost: frames that render alike (RendersAlike) hash alike, whatever
// their number and time, so two hosts' traces can be compared frame by frame.
std::uint64_t PictureHash(const platform::VideoFrame& frame);

// A hash as the traces and the page write it: 0x and sixteen hex digits.
std::string HashText(std::uint64_t hash);

}  // namespace hosts::render
