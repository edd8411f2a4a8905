// window_compare: checks that a screenshot of the real window shows a frame
// of the headless run, allowing for the window's scaling.
//
//   window_compare sharp|integer|nearest WINDOW.tsv FRAME.png SNAPSHOT.xwd...
//
// WINDOW.tsv is the SDL host's trace of where its window was; FRAME.png an
// indexed PNG of the headless recording; the snapshots are copies of Xvfb's
// screen (its -fbdir file, in XWD form), oldest first. The newest snapshot in
// which the window is not blank must match: every pixel of the 4:3 picture
// shows the colour of the frame's pixel under it, or of one next to that (the
// nearest-neighbour rules of the different ways of drawing disagree on
// borders), and the bars are black. Where sharp scaling blends (a picture that
// is no whole multiple of the frame) a pixel may also be a blend: each of its
// channels between those of the frame's pixels around it.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/render/scale.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return Bytes((std::istreambuf_iterator<char>(file)), {});
}

std::uint32_t BigEndian32(const Bytes& bytes, std::size_t at) {
  if (at + 4 > bytes.size()) throw std::runtime_error("file cut off");
  return static_cast<std::uint32_t>(bytes[at]) << 24 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit palette PNG, as the headless recorder writes them.
Image ReadIndexedPng(const std::string& path) {
  const Bytes file = ReadFile(path);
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
      if (file[data + 8] != 8 || file[data + 9] != 3 || file[data + 12] != 0) {
        throw std::runtime_error(path + ": not an 8-bit palette PNG without interlace");
      }
    } else if (type == "PLTE") {
      for (std::size_t i = 0; i < length / 3; ++i) {
        palette[i] = {file[data + i * 3], file[data + i * 3 + 1], file[data + i * 3 + 2]};
      }
    } else if (type == "IDAT") {
      compressed.insert(compressed.end(), file.begin() + static_cast<std::ptrdiff_t>(data),
                        file.begin() + static_cast<std::ptrdiff_t>(data + length));
    }
    at = data + length + 4;
  }
  const std::size_t stride = static_cast<std::size_t>(width) + 1;
  Bytes raw(stride * static_cast<std::size_t>(height));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (width <= 0 ||
      uncompress(raw.data(), &rawSize, compressed.data(), static_cast<uLong>(compressed.size())) !=
          Z_OK ||
      rawSize != raw.size()) {
    throw std::runtime_error(path + ": the image data does not inflate to its size");
  }
  Image image{width, height, std::vector<Rgb>(static_cast<std::size_t>(width * height))};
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
      row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(in[x] + predictor);
      image.pixels[static_cast<std::size_t>(y * width + x)] =
          palette[row[static_cast<std::size_t>(x)]];
    }
    previous = row;
  }
  return image;
}

// Xvfb's screen file: an XWD header, colour map, then the pixels.
Image ReadXwd(const std::string& path) {
  const Bytes file = ReadFile(path);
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
  const std::size_t pixels = headerSize + colours * 12;
  if (pixels + bytesPerLine * static_cast<std::size_t>(height) > file.size()) {
    throw std::runtime_error(path + ": cut off");
  }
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

struct Window {
  int x = 0, y = 0, width = 0, height = 0;
};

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

bool Blank(const Image& screen, const Window& window) {
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      if (!(screen.At(window.x + x, window.y + y) == Rgb{})) return false;
    }
  }
  return true;
}

// Pixels of the window that show neither the frame's colour there nor black
// in the bars.
bool Between(const Rgb& shown, const Rgb& least, const Rgb& most) {
  auto in = [](int value, int low, int high) { return value >= low - 1 && value <= high + 1; };
  return in(shown.r, least.r, most.r) && in(shown.g, least.g, most.g) &&
         in(shown.b, least.b, most.b);
}

long Mismatches(const Image& screen, const Window& window, const Image& frame,
                hosts::render::Scaling scaling) {
  using hosts::render::NearestSource;
  const hosts::render::Rect picture = hosts::render::PictureRectFor(
      scaling, {window.width, window.height}, {frame.width, frame.height}, false);
  // Sharp scaling, and integer's where the mode does not fit at its own size,
  // blend where a picture is no whole multiple of the frame.
  const bool blends = scaling != hosts::render::Scaling::kNearest &&
                      (picture.width % frame.width != 0 || picture.height % frame.height != 0);
  long wrong = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const Rgb shown = screen.At(window.x + x, window.y + y);
      const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                          y < picture.y + picture.height;
      if (!inside) {
        wrong += shown == Rgb{} ? 0 : 1;
        continue;
      }
      const int sx = NearestSource(x - picture.x, picture.width, frame.width);
      const int sy = NearestSource(y - picture.y, picture.height, frame.height);
      bool found = false;
      Rgb least{255, 255, 255};
      Rgb most{};
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int fx = sx + dx, fy = sy + dy;
          if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) continue;
          const Rgb near = frame.At(fx, fy);
          found = near == shown;
          least = {std::min(least.r, near.r), std::min(least.g, near.g), std::min(least.b, near.b)};
          most = {std::max(most.r, near.r), std::max(most.g, near.g), std::max(most.b, near.b)};
        }
      }
      if (!found && blends) {
        found = Between(shown, least, most);
      }
      wrong += found ? 0 : 1;
    }
  }
  return wrong;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scalingName = argc >= 2 ? argv[1] : "";
  if (argc < 5 ||
      (scalingName != "sharp" && scalingName != "integer" && scalingName != "nearest")) {
    std::cerr
        << "usage: window_compare sharp|integer|nearest WINDOW.tsv FRAME.png SNAPSHOT.xwd...\n";
    return 2;
  }
  const hosts::render::Scaling scaling = scalingName == "sharp" ? hosts::render::Scaling::kSharp
                                         : scalingName == "integer"
                                             ? hosts::render::Scaling::kInteger
                                             : hosts::render::Scaling::kNearest;
  try {
    const Window window = ReadWindow(argv[2]);
    const Image frame = ReadIndexedPng(argv[3]);
    for (int i = argc - 1; i >= 4; --i) {
      const Image screen = ReadXwd(argv[i]);
      if (window.x < 0 || window.y < 0 || window.x + window.width > screen.width ||
          window.y + window.height > screen.height) {
        throw std::runtime_error("the window lies outside the screen");
      }
      if (Blank(screen, window)) continue;  // taken after the window closed
      const long wrong = Mismatches(screen, window, frame, scaling);
      std::cout << argv[i] << ": " << window.width << "x" << window.height << " window at "
                << window.x << "," << window.y << " against the " << frame.width << "x"
                << frame.height << " frame: " << wrong << " pixels differ\n";
      return wrong == 0 ? 0 : 1;
    }
    std::cout << "every snapshot shows a blank window\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "window_compare: " << e.what() << '\n';
    return 2;
  }
}
