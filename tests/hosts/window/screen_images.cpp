// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/hosts/window/screen_images.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace window_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file into memory, in binary mode so that no byte is translated. A file that
// cannot be opened throws; an empty one gives no bytes, which the readers' first header access
// then rejects.
Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return Bytes((std::istreambuf_iterator<char>(file)), {});
}

// Throws when fewer than four bytes are left at `at`. The bytes 00 00 01 40 give 320.
std::uint32_t BigEndian32(const Bytes& bytes, std::size_t at) {
  if (at + 4 > bytes.size()) throw std::runtime_error("file cut off");
  return static_cast<std::uint32_t>(bytes[at]) << 24 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// PNG's Paeth predictor: whichever of left, up and upper left lies nearest to a + b - c. Ties go
// to a, then b, and that order is part of the format. For a=10, b=20, c=12, p is 18, the distances
// are 8, 2 and 6, and the result is 20.
int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

// Walks the chunks once to gather size, palette and compressed data, then inflates the data,
// undoes each row's filter and looks the indices up in the palette.
Image ReadIndexedPng(const std::string& path) {
  const Bytes file = ReadFile(path);
  // Skips the eight-byte PNG signature, which is not compared.
  std::size_t at = 8;
  int width = 0, height = 0;
  std::vector<Rgb> palette(256);
  Bytes compressed;
  while (at + 8 <= file.size()) {
    const std::uint32_t length = BigEndian32(file, at);
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::size_t data = at + 8;
    if (data + length > file.size()) throw std::runtime_error(path + ": chunk cut off");
    if (type == "IHDR") {
      width = static_cast<int>(BigEndian32(file, data));
      height = static_cast<int>(BigEndian32(file, data + 4));
      // Bit depth 8, colour type 3 (palette) and no interlace: the decoding below counts on one
      // byte per pixel and rows in order.
      if (file[data + 8] != 8 || file[data + 9] != 3 || file[data + 12] != 0) {
        throw std::runtime_error(path + ": not an 8-bit palette PNG without interlace");
      }
    } else if (type == "PLTE") {
      for (std::size_t i = 0; i < length / 3; ++i) {
        palette[i] = {file[data + i * 3], file[data + i * 3 + 1], file[data + i * 3 + 2]};
      }
    } else if (type == "IDAT") {
      // The IDAT chunks are pieces of one zlib stream, so they are joined before inflating.
      compressed.insert(compressed.end(), file.begin() + static_cast<std::ptrdiff_t>(data),
                        file.begin() + static_cast<std::ptrdiff_t>(data + length));
    }
    // The extra four bytes are the chunk's CRC, which is skipped unchecked.
    at = data + length + 4;
  }
  // Each row starts with a byte naming its filter, so a 320-pixel row takes 321 bytes.
  const std::size_t stride = static_cast<std::size_t>(width) + 1;
  Bytes raw(stride * static_cast<std::size_t>(height));
  // Goes in as the room available and comes back as the bytes written, so the comparison below
  // also catches a stream that is too short.
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (width <= 0 ||
      uncompress(raw.data(), &rawSize, compressed.data(), static_cast<uLong>(compressed.size())) !=
          Z_OK ||
      rawSize != raw.size()) {
    throw std::runtime_error(path + ": the image data does not inflate to its size");
  }
  Image image{width, height, std::vector<Rgb>(static_cast<std::size_t>(width * height))};
  // PNG treats the row above the first as zeros.
  Bytes previous(static_cast<std::size_t>(width), 0);
  Bytes row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t filter = raw[static_cast<std::size_t>(y) * stride];
    const std::uint8_t* in = &raw[static_cast<std::size_t>(y) * stride + 1];
    for (int x = 0; x < width; ++x) {
      const int left = x > 0 ? row[static_cast<std::size_t>(x - 1)] : 0;
      const int up = previous[static_cast<std::size_t>(x)];
      const int upLeft = x > 0 ? previous[static_cast<std::size_t>(x - 1)] : 0;
      int predictor = 0;
      switch (filter) {
        case 0:
          predictor = 0;
          break;
        case 1:
          predictor = left;
          break;
        case 2:
          predictor = up;
          break;
        case 3:
          predictor = (left + up) / 2;
          break;
        case 4:
          predictor = Paeth(left, up, upLeft);
          break;
        default:
          throw std::runtime_error(path + ": unknown row filter");
      }
      // Filters work modulo 256, so the cast's wrap is wanted: 250 plus a predictor of 10 gives 4.
      // Later pixels predict from this decoded value, not from the raw byte.
      row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(in[x] + predictor);
      image.pixels[static_cast<std::size_t>(y * width + x)] =
          palette[row[static_cast<std::size_t>(x)]];
    }
    previous = row;
  }
  return image;
}

Image ReadXwd(const std::string& path) {
  const Bytes file = ReadFile(path);
  // The header is read as big-endian 32-bit words, whatever the byte order of the pixels; word n
  // starts at byte 4n.
  auto field = [&](int n) { return BigEndian32(file, static_cast<std::size_t>(n) * 4); };
  const std::uint32_t headerSize = field(0);
  const int width = static_cast<int>(field(4));
  const int height = static_cast<int>(field(5));
  const bool lsbFirst = field(7) == 0;
  const std::uint32_t bitsPerPixel = field(11);
  const std::uint32_t bytesPerLine = field(12);
  const std::uint32_t masks[3] = {field(14), field(15), field(16)};
  const std::uint32_t colours = field(19);
  if (field(1) != 7 || bitsPerPixel != 32)
    throw std::runtime_error(path + ": not a 32-bit XWD screen");
  // The pixels follow the header and a colour map of 12 bytes an entry: a 160-byte header with 256
  // entries puts them at 3232.
  const std::size_t pixels = headerSize + colours * 12;
  if (pixels + bytesPerLine * static_cast<std::size_t>(height) > file.size()) {
    throw std::runtime_error(path + ": cut off");
  }
  // Shifts the mask down to its lowest set bit and the value by as much: mask 0xFF0000 takes 0x12
  // from 0x123456. A zero mask gives 0 and does not loop forever.
  auto channel = [](std::uint32_t value, std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<std::uint8_t>((value >> shift) & mask);
  };
  Image image{width, height, std::vector<Rgb>(static_cast<std::size_t>(width * height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are bytesPerLine apart, which may be more than width * 4.
      const std::uint8_t* p = &file[pixels + static_cast<std::size_t>(y) * bytesPerLine +
                                    static_cast<std::size_t>(x) * 4];
      const std::uint32_t value =
          lsbFirst ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24)
                   : (static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      image.pixels[static_cast<std::size_t>(y * width + x)] = {
          channel(value, masks[0]), channel(value, masks[1]), channel(value, masks[2])};
    }
  }
  return image;
}

// Drops the first line as a header, then takes four numbers in the order x, y, width, height.
Window ReadWindow(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string header;
  std::getline(in, header);
  Window window;
  if (!(in >> window.x >> window.y >> window.width >> window.height)) {
    throw std::runtime_error(path + ": no window line");
  }
  return window;
}

// The window must lie inside the screen, since Image::At does not check its coordinates;
// window_compare tests that first. A window of no size counts as blank.
bool Blank(const Image& screen, const Window& window) {
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      if (!(screen.At(window.x + x, window.y + y) == Rgb{})) return false;
    }
  }
  return true;
}

}  // namespace window_test
