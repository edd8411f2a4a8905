// SPDX-License-Identifier: GPL-2.0-or-later
// picture_gen: draws the intro's picture and writes it as a RIX3 file, and
// optionally as an enlarged PNG preview.
//
//   picture_gen OUTPUT.rix [--preview PREVIEW.png [--scale N]]

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/picture/artwork.h"
#include "tools/picture/rix_image.h"

namespace {

// Reads the command line, then renders, quantises and encodes the picture and writes it to the
// output path, with the preview made from the same quantised picture. A bad command line ends with
// status 2 before anything is drawn; a failed write or an exception ends with 1.
int Usage() {
  std::cerr << "usage: picture_gen OUTPUT.rix [--preview PREVIEW.png [--scale N]]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* rixPath = nullptr;
  const char* previewPath = nullptr;
  int scale = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // An option without its value fails this test and, as it starts with "--", ends in the usage
    // message.
    if (argument == "--preview" && i + 1 < argc) {
      previewPath = argv[++i];
    } else if (argument == "--scale" && i + 1 < argc) {
      scale = std::atoi(argv[++i]);
      // atoi gives 0 for text that is not a number, so that is refused here too.
      if (scale < 1 || scale > 8) {
        return Usage();
      }
    } else if (rixPath == nullptr && !argument.starts_with("--")) {
      rixPath = argv[i];
    } else {
      return Usage();
    }
  }
  if (rixPath == nullptr) {
    return Usage();
  }
  try {
    const auto picture = tools::picture::QuantisePicture(tools::picture::RenderArtwork());
    const auto rix = tools::picture::EncodeRix(picture);
    std::ofstream file(rixPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(rix.data()), static_cast<std::streamsize>(rix.size()));
    // Closing flushes the buffer, so the check has to follow it to catch a late write error.
    file.close();
    if (!file) {
      std::cerr << "picture_gen: cannot write '" << rixPath << "'\n";
      return 1;
    }
    if (previewPath != nullptr) {
      tools::picture::WritePreviewPng(picture, scale, previewPath);
    }
  } catch (const std::exception& error) {
    std::cerr << "picture_gen: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
