#include "hosts/render/picture_hash.h"

#include <cstdio>
#include <cstring>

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

namespace {

// Video memory eight bytes a step, as FNV-1a takes one, with the high half of
// each product folded into the low so that every byte reaches every bit: a
// tenth of the time of FNV-1a over the same bytes, which a trace of every
// frame would feel.
std::uint64_t HashWords(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0xCBF29CE484222325ull;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    value = (value ^ word) * 0x100000001B3ull;
    value ^= value >> 32;
  }
  for (; at < bytes.size(); ++at) value = (value ^ bytes[at]) * 0x100000001B3ull;
  return value;
}

}  // namespace

std::uint64_t PictureHash(const platform::VideoFrame& frame) {
  Fnv1a hash;
  hash.Add(static_cast<std::uint64_t>(frame.mode));
  hash.Add(frame.dac);
  if (frame.mode == platform::VideoMode::kGraphics320x200) {
    hash.Add(HashWords(frame.pixels));
    return hash.value();
  }
  // Of the frame's number only the blink phases show.
  const std::uint64_t characterPhase = (frame.number / kCharacterBlinkFrames) % 2;
  const std::uint64_t cursorPhase = (frame.number / kCursorBlinkFrames) % 2;
  hash.Add(HashWords(frame.cells));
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
