// SPDX-License-Identifier: GPL-2.0-or-later
// music_gen: turns the score into the intro's HSC module.
//
//   music_gen SCORE.txt OUTPUT.hsc [--print [ROWS]]
//
// --print shows the first ROWS rows (64 unless given) as the player will
// meet them, for checking the score by eye until it can be listened to.

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/music/hsc_module.h"
#include "tools/music/score.h"

namespace {

int Usage() {
  std::cerr << "usage: music_gen SCORE.txt OUTPUT.hsc [--print [ROWS]]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    return Usage();
  }
  const std::string scorePath = argv[1];
  const std::string modulePath = argv[2];
  int printRows = 0;
  if (argc >= 4) {
    if (std::string_view(argv[3]) != "--print" || argc > 5) {
      return Usage();
    }
    printRows = argc == 5 ? std::atoi(argv[4]) : 64;
    if (printRows <= 0) {
      return Usage();
    }
  }

  std::ifstream scoreFile(scorePath);
  if (!scoreFile) {
    std::cerr << "music_gen: cannot read '" << scorePath << "'\n";
    return 1;
  }
  std::stringstream text;
  text << scoreFile.rdbuf();

  try {
    const auto module = tools::music::BuildModule(tools::music::ParseScore(text.str()));
    std::ofstream out(modulePath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(module.data()),
              static_cast<std::streamsize>(module.size()));
    out.close();
    if (!out) {
      std::cerr << "music_gen: cannot write '" << modulePath << "'\n";
      return 1;
    }
    if (printRows > 0) {
      tools::music::PrintRows(std::cout, module, printRows);
    }
  } catch (const std::exception& error) {
    std::cerr << "music_gen: " << scorePath << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
