#include "platform/devices/vga/dac.h"

namespace platform {
namespace {

void Put(DacTable& table, int index, int r, int g, int b) {
  table[static_cast<std::size_t>(index * 3)] = static_cast<std::uint8_t>(r);
  table[static_cast<std::size_t>(index * 3 + 1)] = static_cast<std::uint8_t>(g);
  table[static_cast<std::size_t>(index * 3 + 2)] = static_cast<std::uint8_t>(b);
}

// The 64-entry table of the 16-colour modes: index bits 0-2 are blue, green and
// red at two thirds, bits 3-5 the same at one third.
DacTable SixteenColourDac() {
  DacTable table{};
  for (int i = 0; i < 64; ++i) {
    const int r = ((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21;
    const int g = ((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21;
    const int b = (i & 1) * 42 + ((i >> 3) & 1) * 21;
    Put(table, i, r, g, b);
  }
  return table;
}

// The 256-colour table: the 16 text colours, 16 greys, then 9 rings of 24 hues
// (three intensities, each in three saturations), then 8 blacks.
DacTable TwoHundredFiftySixColourDac() {
  DacTable table{};
  static constexpr int kText[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                       {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                       {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                       {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) Put(table, i, kText[i][0], kText[i][1], kText[i][2]);
  static constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) Put(table, 16 + i, kGreys[i], kGreys[i], kGreys[i]);
  static constexpr int kRings[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int index = 32;
  for (const auto& level : kRings) {
    // Round the hue circle from blue: red up, blue down, green up, red down,
    // blue up, green down, four steps each.
    int r = 0, g = 0, b = 4;
    static constexpr int kMoves[6][3] = {{1, 0, 0},  {0, 0, -1}, {0, 1, 0},
                                         {-1, 0, 0}, {0, 0, 1},  {0, -1, 0}};
    for (const auto& move : kMoves) {
      for (int step = 0; step < 4; ++step) {
        Put(table, index++, level[r], level[g], level[b]);
        r += move[0];
        g += move[1];
        b += move[2];
      }
    }
  }
  return table;
}

}  // namespace

DacTable DefaultDac(VideoMode mode) {
  static const DacTable kText = SixteenColourDac();
  static const DacTable kGraphics = TwoHundredFiftySixColourDac();
  return mode == VideoMode::kGraphics320x200 ? kGraphics : kText;
}

void Dac::SetWriteIndex(std::uint8_t index) {
  address_ = index;
  component_ = 0;
  writeMode_ = true;
}

void Dac::SetReadIndex(std::uint8_t index) {
  address_ = index;
  component_ = 0;
  writeMode_ = false;
}

void Dac::WriteData(std::uint8_t value) {
  table_[static_cast<std::size_t>(address_) * 3 + component_] = value & 0x3F;
  if (++component_ == 3) {
    component_ = 0;
    ++address_;
  }
}

std::uint8_t Dac::ReadData() {
  const std::uint8_t value = table_[static_cast<std::size_t>(address_) * 3 + component_];
  if (++component_ == 3) {
    component_ = 0;
    ++address_;
  }
  return value;
}

void Dac::Load(const DacTable& table) { table_ = table; }

}  // namespace platform
