// SPDX-License-Identifier: GPL-2.0-or-later
// psf2cpp: turns a PSF1 console font into the C++ source of the text-mode font.
//
//   psf2cpp FONT.psf[.gz] OUTPUT.cpp

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/psf2cpp/psf.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: psf2cpp FONT.psf[.gz] OUTPUT.cpp\n";
    return 2;
  }
  const std::filesystem::path input = argv[1];
  const std::filesystem::path output = argv[2];
  try {
    const auto font = tools::psf2cpp::ParsePsf1(tools::psf2cpp::ReadMaybeGzipped(input));
    const std::string source = tools::psf2cpp::GenerateFontSource(font, input.filename().string());
    // Write beside the target and rename, so a failed run never leaves a half
    // file that the build would take as up to date.
    const std::filesystem::path partial = output.string() + ".partial";
    {
      std::ofstream file(partial, std::ios::binary | std::ios::trunc);
      file << source;
      file.close();
      if (!file) {
        std::cerr << "psf2cpp: cannot write '" << partial.string() << "'\n";
        return 1;
      }
    }
    std::filesystem::rename(partial, output);
  } catch (const std::exception& error) {
    std::cerr << "psf2cpp: " << input.string() << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
