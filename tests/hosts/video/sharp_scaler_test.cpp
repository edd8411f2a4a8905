// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/video/sharp_scaler.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using hosts::video::SharpScaler;

// Along one axis: which source pixels each destination pixel takes, for the
// ratios the video uses.
TEST(SharpScaler, EveryDestinationPixelTakesNeighbouringSourcePixelsWithOneBlendPerEdge) {
  struct Case {
    int source;
    int destination;
  };
  for (const Case c : {Case{720, 1440}, Case{400, 1080}, Case{320, 1440}, Case{200, 1080},
                       Case{720, 720}, Case{400, 540}, Case{320, 720}, Case{200, 540}}) {
    SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.destination));
    const std::vector<SharpScaler::Tap> taps = SharpScaler::Taps(c.source, c.destination);
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.destination));
    EXPECT_EQ(taps.front().first, 0);
    EXPECT_EQ(taps.back().second, c.source - 1);
    int blended = 0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
      const SharpScaler::Tap& tap = taps[i];
      EXPECT_TRUE(tap.second == tap.first || tap.second == tap.first + 1) << i;
      EXPECT_LE(tap.weight, 256u);
      if (tap.weight != 0 && tap.weight != 256) ++blended;
      if (i > 0) {
        EXPECT_GE(tap.first, taps[i - 1].first) << i;
      }
    }
    // At most one blended pixel at each edge between two source pixels; none
    // when the ratio is whole.
    EXPECT_LE(blended, c.source - 1);
    if (c.destination % c.source == 0) {
      EXPECT_EQ(blended, 0);
    }
  }
}

TEST(SharpScaler, AWholeRatioRepeatsPixelsAndAnEdgeStaysWithinOnePixel) {
  // Two columns of two rows: indices 0 1 / 1 0, through a table that makes
  // them 0 and 200.
  const std::vector<std::uint8_t> indices = {0, 1, 1, 0};
  SharpScaler::Table table{};
  table[1] = 200;
  struct Case {
    int width;
    int height;
  };
  for (const Case c : {Case{4, 4}, Case{9, 5}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    SharpScaler scaler({2, 2}, {c.width, c.height});
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.width * c.height), 7);
    scaler.Scale(indices, table, out.data(), c.width);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const std::uint8_t value = out[static_cast<std::size_t>(y * c.width + x)];
        const bool left = x < c.width / 2;
        const bool top = y < c.height / 2;
        const bool onEdge =
            (c.width % 2 == 1 && x == c.width / 2) || (c.height % 2 == 1 && y == c.height / 2);
        if (onEdge) {
          EXPECT_LE(value, 200) << x << "," << y;
        } else {
          EXPECT_EQ(value, left == top ? 0 : 200) << x << "," << y;
        }
      }
    }
    // Every second byte (one half of NV12's colour plane): the same values,
    // the bytes between them untouched.
    SharpScaler interleaving({2, 2}, {c.width, c.height}, 2);
    std::vector<std::uint8_t> interleaved(out.size() * 2, 7);
    interleaving.Scale(indices, table, interleaved.data() + 1, c.width * 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(interleaved[i * 2], 7) << i;
      EXPECT_EQ(interleaved[i * 2 + 1], out[i]) << i;
    }
  }
}

TEST(SharpScaler, Bt709TablesGiveStudioRangeBlackWhiteAndGrey) {
  hosts::render::PaletteRgb8 palette{};
  for (std::size_t c = 0; c < 3; ++c) {
    palette[3 + c] = 255;  // entry 1 white
    palette[6 + c] = 128;  // entry 2 grey
  }
  palette[9] = 255;  // entry 3 red
  const hosts::video::YuvTables tables = hosts::video::Bt709Tables(palette);
  EXPECT_EQ(tables.y[0], 16);
  EXPECT_EQ(tables.y[1], 235);
  for (int entry : {0, 1, 2}) {
    EXPECT_EQ(tables.u[entry], 128) << entry;
    EXPECT_EQ(tables.v[entry], 128) << entry;
  }
  EXPECT_EQ(tables.y[3], 63);   // 16 + 219 x 0.2126
  EXPECT_EQ(tables.v[3], 240);  // red is the top of V
}

}  // namespace
