// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/bios/video_modes.h"

namespace platform {
namespace {

// Both modes scan 449 lines of 100 characters at about 70 Hz, 400 lines and
// 80 characters of them displayed, the sync pulse on lines 412 and 413; mode
// 13h clocks 8-dot characters at 25.175 MHz (800 dots a line, each of its 320
// pixels two dots wide and two lines high), text 9-dot characters at 28.322
// MHz (900 dots).
constexpr VgaModeRegisters kText80x25{
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF}};

constexpr VgaModeRegisters kGraphics320x200{
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF}};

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

const VgaModeRegisters& ModeRegisters(VideoMode mode) {
  return mode == VideoMode::kGraphics320x200 ? kGraphics320x200 : kText80x25;
}

DacTable DefaultDac(VideoMode mode) {
  static const DacTable kText = SixteenColourDac();
  static const DacTable kGraphics = TwoHundredFiftySixColourDac();
  return mode == VideoMode::kGraphics320x200 ? kGraphics : kText;
}

}  // namespace platform
