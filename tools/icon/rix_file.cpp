// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/icon/rix_file.h"

#include <stdexcept>
#include <string>

namespace tools::icon {
namespace {

// Decodes a picture file held in memory and widens its palette for 8-bit output. ParseRix checks
// the header, then the exact file size, and only then reads the palette and pixels, so those reads
// need no bounds tests of their own. PaletteRgb8 relies on the 0..63 range that ParseRix enforces.
constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kPaletteSize = 256 * 3;
// The palette-type byte of a 256-colour VGA palette, and the storage byte
// of pixels kept as they are (neither compressed nor encrypted).
constexpr std::uint8_t kVgaPalette = 0xAF;
constexpr std::uint8_t kUncompressed = 0x00;

// Low byte first: 0x40 0x01 gives 0x140, which is 320. The caller must have checked that at + 1 is
// in range.
int Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8);
}

}  // namespace

RixPicture ParseRix(std::span<const std::uint8_t> bytes) {
  // The size test stands first so that a short input throws before its bytes are read. It also
  // covers the header reads below, which go up to byte 9.
  if (bytes.size() < kHeaderSize || bytes[0] != 'R' || bytes[1] != 'I' || bytes[2] != 'X' ||
      bytes[3] != '3') {
    throw std::invalid_argument("not a ColoRIX picture (no RIX3 header)");
  }
  RixPicture picture;
  picture.width = Word(bytes, 4);
  picture.height = Word(bytes, 6);
  if (bytes[8] != kVgaPalette) {
    throw std::invalid_argument("the picture has no 256-colour VGA palette");
  }
  if (bytes[9] != kUncompressed) {
    throw std::invalid_argument("the picture's pixels are compressed or encrypted");
  }
  if (picture.width == 0 || picture.height == 0) {
    throw std::invalid_argument("the picture has no pixels");
  }
  // Widened before multiplying, because two 16-bit sides can give a product beyond a 32-bit int.
  const std::size_t pixelCount =
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // A 320x200 picture takes 10 + 768 + 64000 = 64778 bytes.
  const std::size_t expected = kHeaderSize + kPaletteSize + pixelCount;
  if (bytes.size() != expected) {
    throw std::invalid_argument("a " + std::to_string(picture.width) + "x" +
                                std::to_string(picture.height) + " picture takes " +
                                std::to_string(expected) + " bytes, the file has " +
                                std::to_string(bytes.size()));
  }
  for (std::size_t entry = 0; entry < picture.palette.size(); ++entry) {
    for (std::size_t component = 0; component < 3; ++component) {
      const std::uint8_t value = bytes[kHeaderSize + entry * 3 + component];
      if (value > 63) {
        throw std::invalid_argument("palette entry " + std::to_string(entry) +
                                    " is brighter than the VGA's 6 bits");
      }
      picture.palette[entry][component] = value;
    }
  }
  // The size matched exactly, so what is left here is width × height bytes.
  const auto pixels = bytes.subspan(kHeaderSize + kPaletteSize);
  picture.pixels.assign(pixels.begin(), pixels.end());
  return picture;
}

std::vector<std::uint8_t> PaletteRgb8(const RixPicture& picture) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(kPaletteSize);
  for (const auto& entry : picture.palette) {
    for (const std::uint8_t component : entry) {
      // Spreads 0..63 over 0..255 so that 63 is full white.
      rgb.push_back(static_cast<std::uint8_t>((component << 2) | (component >> 4)));
    }
  }
  return rgb;
}

}  // namespace tools::icon
