#include "hosts/render/picture_hash.h"

#include <cstdio>

#include "hosts/render/render.h"

namespace hosts::render {

void Fnv1a::Add(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) value_ = (value_ ^ b) * 0x100000001B3ull;
}

void Fnv1a::Add(std::uint64_t word) {
  for (int i = 0; i < 8; ++i) {
    value_ = (value_ ^ (word & 0xFF)) * 0x100000001B3ull;
    word >>= 8;
  }
}

std::uint64_t PictureHash(const platform::VideoFrame& frame) {
  Fnv1a hash;
  hash.Add(static_cast<std::uint64_t>(frame.mode));
  hash.Add(frame.dac);
  if (frame.mode == platform::VideoMode::kGraphics320x200) {
    hash.Add(frame.pixels);
    return hash.value();
  }
  // Of the frame's number only the blink phases show.
  const std::uint64_t characterPhase = (frame.number / kCharacterBlinkFrames) % 2;
  const std::uint64_t cursorPhase = (frame.number / kCursorBlinkFrames) % 2;
  hash.Add(frame.cells);
  hash.Add(static_cast<std::uint64_t>(frame.presetRowScan) << 56 |
           static_cast<std::uint64_t>(frame.cursorStart) << 48 |
           static_cast<std::uint64_t>(frame.cursorEnd) << 40 | characterPhase << 33 |
           cursorPhase << 32 |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(frame.cursorRow)) << 16 |
           static_cast<std::uint16_t>(frame.cursorColumn));
  return hash.value();
}

std::string HashText(std::uint64_t hash) {
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace hosts::render
