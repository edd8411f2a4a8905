// SPDX-License-Identifier: GPL-2.0-or-later
// picture_icon: makes the desktop icon from the intro's picture, a square of
// the given size in the picture's own palette.
//
//   picture_icon PICTURE.rix ICON.png SIZE

#include <charconv>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string_view>
#include <vector>

#include "hosts/capture/indexed_png.h"
#include "tools/icon/rix_file.h"
#include "tools/icon/square_icon.h"

namespace {

int Usage() {
  std::cerr << "usage: picture_icon PICTURE.rix ICON.png SIZE   (SIZE from 16 to 512)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string_view sizeText = argv[3];
  int size = 0;
  const auto [end, error] =
      std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
  if (error != std::errc() || end != sizeText.data() + sizeText.size() || size < 16 || size > 512) {
    return Usage();
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << "picture_icon: cannot read '" << argv[1] << "'\n";
    return 1;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
  try {
    const auto picture = tools::icon::ParseRix(bytes);
    // The build makes the icon again over the last one, never through a link.
    hosts::capture::WriteIndexedPng(argv[2], size, size, tools::icon::MakeSquareIcon(picture, size),
                                    tools::icon::PaletteRgb8(picture),
                                    hosts::capture::Existing::kReplaceFile);
  } catch (const std::exception& failure) {
    std::cerr << "picture_icon: " << argv[1] << ": " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
