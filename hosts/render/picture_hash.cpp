// SPDX-License-Identifier: GPL-2.0-or-later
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

// One step of the hash of video memory: eight bytes, as FNV-1a takes one,
// with the high half of the product folded into the low so that every byte
// reaches every bit.
std::uint64_t Step(std::uint64_t value, std::uint64_t word) {
  value = (value ^ word) * 0x100000001B3ull;
  return value ^ value >> 32;
}

// Video memory 32 bytes a step, in four lanes of eight that the processor
// works on side by side, folded into one at the end: a mode 13h frame hashes
// in 6 us, a third of the time of one lane and a fifteenth of FNV-1a's over
// the same bytes, which a trace of every frame would feel.
std::uint64_t HashWords(std::span<const std::uint8_t> bytes) {
  constexpr std::uint64_t kBasis = 0xCBF29CE484222325ull;
  constexpr std::size_t kLanes = 4;
  std::uint64_t lanes[kLanes] = {kBasis, kBasis, kBasis, kBasis};
  auto word = [&bytes](std::size_t at) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
  };
  std::size_t at = 0;
  for (; at + 8 * kLanes <= bytes.size(); at += 8 * kLanes) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      lanes[lane] = Step(lanes[lane], word(at + 8 * lane));
    }
  }
  std::uint64_t value = kBasis;
  for (const std::uint64_t lane : lanes) value = Step(value, lane);
  for (; at + 8 <= bytes.size(); at += 8) value = Step(value, word(at));
  for (; at < bytes.size(); ++at) value = (value ^ bytes[at]) * 0x100000001B3ull;
  return value;
}

// The lines drawn before a change in the frame: a frame without any hashes
// as it did before frames had bands.
void AddBands(Fnv1a& hash, const platform::VideoFrame& frame) {
  const bool text = frame.mode == platform::VideoMode::kText80x25;
  for (const platform::ScanBand& band : frame.bands) {
    hash.Add(static_cast<std::uint64_t>(band.endLine) << 32 |
             static_cast<std::uint32_t>(band.firstRow));
    hash.Add(band.dac);
    hash.Add(HashWords(band.rows));
    if (text) {
      hash.Add(static_cast<std::uint64_t>(band.cursorStart) << 48 |
               static_cast<std::uint64_t>(band.cursorEnd) << 40 |
               static_cast<std::uint64_t>(static_cast<std::uint16_t>(band.cursorRow)) << 16 |
               static_cast<std::uint16_t>(band.cursorColumn));
    }
  }
}

}  // namespace

std::uint64_t PictureHash(const platform::VideoFrame& frame) {
  Fnv1a hash;
  hash.Add(static_cast<std::uint64_t>(frame.mode));
  hash.Add(frame.dac);
  AddBands(hash, frame);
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
