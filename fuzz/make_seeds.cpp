// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed modules of the fuzz corpus into the folder given.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/music/hsc_builder.h"

namespace {

using music::testing::HscBuilder;

void Save(const std::string& folder, const char* name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  std::fprintf(stderr, "%s\n", path.c_str());
}

HscBuilder WithInstruments(int patterns) {
  HscBuilder builder(patterns);
  for (int i = 0; i < 12; ++i) {
    const auto b = static_cast<std::uint8_t>(i * 21);
    builder.Instrument(
        i, {static_cast<std::uint8_t>(0x21 + i), 0x31, static_cast<std::uint8_t>(b & 0x7F),
            static_cast<std::uint8_t>(0x48 + i), 0xF2, 0xE3, 0x44, 0x35,
            static_cast<std::uint8_t>(i & 0x0F), static_cast<std::uint8_t>(i & 3),
            static_cast<std::uint8_t>((i + 1) & 3), static_cast<std::uint8_t>(i << 4)});
  }
  return builder;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];

  // Every effect on every channel, with notes across the range.
  HscBuilder effects = WithInstruments(1);
  effects.Order({0});
  const std::uint8_t kEffects[] = {0x00, 0x01, 0x03, 0x05, 0x06, 0x13, 0x24, 0x52,
                                   0x65, 0xA7, 0xB2, 0xC9, 0xD1, 0xF0, 0xF3, 0x7F};
  for (int row = 1; row < 64; ++row) {
    for (int c = 0; c < 9; ++c) {
      const auto note = static_cast<std::uint8_t>((row * 7 + c * 11) % 98);
      effects.Cell(0, row, c, note,
                   kEffects[static_cast<std::size_t>(row + c) % std::size(kEffects)]);
    }
  }
  effects.Cell(0, 0, 0, 0x80, 5).Cell(0, 0, 1, 0x80, 0xC3).Cell(0, 0, 2, 0x7F, 0x15);
  Save(folder, "seed-effects.hsc", effects.Bytes());

  // Jumps, an end, a pattern the file lacks, with breaks to move fast.
  HscBuilder orders = WithInstruments(3);
  orders.Order({2, 0x83, 9, 1, 0x85, 0, 7, 0xB2, 0xFF});
  for (int p = 0; p < 3; ++p) orders.Cell(p, 3, p, 0, 0x01).Cell(p, 1, 8, 40, 0xF0);
  Save(folder, "seed-orders.hsc", orders.Bytes());

  // Rhythm mode and drums, then voices again.
  HscBuilder rhythm = WithInstruments(1);
  rhythm.Order({0}).Cell(0, 0, 0, 0, 0x05);
  for (int row = 1; row < 40; ++row) rhythm.Cell(0, row, 6 + row % 3, row % 5 ? 30 : 0x7F, 0);
  rhythm.Cell(0, 40, 0, 0, 0x06).Cell(0, 41, 6, 50, 0);
  Save(folder, "seed-rhythm.hsc", rhythm.Bytes());

  // A file that ends inside its order list, and one with bytes after a pattern.
  std::vector<std::uint8_t> cut = orders.Bytes();
  cut.resize(music::hsc::kOrderOffset + 10);
  Save(folder, "seed-cut.hsc", cut);
  Save(folder, "seed-tail.hsc", WithInstruments(1).Order({0, 0x80}).Append(700).Bytes());
  return 0;
}
