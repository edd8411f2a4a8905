// SPDX-License-Identifier: GPL-2.0-or-later
// The writers of a recording make only new files, whole under a partial name
// first; a tool's file replaces only a regular file; a screenshot or preview
// written at a path the user gave replaces what is there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/capture/indexed_png.h"
#include "hosts/capture/output_file.h"
#include "hosts/capture/wav_writer.h"
#include "hosts/keylog/key_log.h"
#include "tests/support/planted_files.h"
#include "tests/support/scratch_directory.h"

namespace hosts {
namespace {

namespace fs = std::filesystem;

using testsupport::Describe;
using testsupport::kPlanted;
using testsupport::Plant;
using testsupport::Planted;
using testsupport::PlantedCase;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::uint8_t> kPalette(256 * 3);
const std::vector<std::uint8_t> kIndices = {1, 2, 3, 4};

TEST(RecordingFiles, APreviewOrScreenshotReplacesTheFileItIsGiven) {
  testsupport::ScratchDirectory scratch;
  const fs::path path = scratch.path() / "preview.png";
  std::ofstream(path) << "an older preview that was longer than the new image is";
  capture::WriteIndexedPng(path, 2, 2, kIndices, kPalette);
  const std::vector<std::uint8_t> png = capture::EncodeIndexedPng(2, 2, kIndices, kPalette);
  EXPECT_EQ(Slurp(path), std::string(png.begin(), png.end()));
}

struct OutputWriter {
  const char* name;
  std::function<void(const fs::path&)> write;
  // Replaces a regular file of its name (a hard link's other name keeps its
  // content).
  bool replacesAFile = false;
};

const std::vector<OutputWriter>& OutputWriters() {
  static const std::vector<OutputWriter> writers = {
      {"a recording's frame",
       [](const fs::path& p) {
         capture::WriteIndexedPng(p, 2, 2, kIndices, kPalette, capture::Existing::kRefuse);
       }},
      {"a recording's audio",
       [](const fs::path& p) {
         WavWriter wav(p, 8000);
         wav.Close();
       }},
      {"a key log",
       [](const fs::path& p) {
         KeyLogWriter log(p, 1);
         log.Close();
       }},
      {"a tool's file",
       [](const fs::path& p) {
         capture::WriteIndexedPng(p, 2, 2, kIndices, kPalette, capture::Existing::kReplaceFile);
       },
       true},
  };
  return writers;
}

TEST(OutputFiles, WhatStandsAtTheNameIsLeftAsItWasAndRefused) {
  for (const OutputWriter& writer : OutputWriters()) {
    for (const PlantedCase& planted : kPlanted) {
      SCOPED_TRACE(std::string(writer.name) + ", planted " + planted.name);
      testsupport::ScratchDirectory scratch;
      const fs::path path = scratch.path() / "out";
      const fs::path elsewhere = scratch.path() / "elsewhere";
      if (!Plant(planted.planted, path, elsewhere)) continue;
      const std::string before = Describe(path);
      const std::string elsewhereBefore = Describe(elsewhere);
      const bool replaced = writer.replacesAFile && (planted.planted == Planted::kFile ||
                                                     planted.planted == Planted::kHardLink);
      if (replaced) {
        writer.write(path);
        EXPECT_EQ(Slurp(path).substr(1, 3), "PNG");
      } else {
        try {
          writer.write(path);
          ADD_FAILURE() << "wrote over what was planted";
        } catch (const std::runtime_error& error) {
          EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos)
              << error.what();
        }
        EXPECT_EQ(Describe(path), before);
      }
      if (planted.planted == Planted::kHardLink) {
        // Replacing the name leaves the other name's content.
        EXPECT_EQ(Slurp(elsewhere), "the user's own");
      } else {
        EXPECT_EQ(Describe(elsewhere), elsewhereBefore);
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(path.string() + ".part")));
    }
  }
}

// What appears under the name while the file is written stays; the file
// written goes, and the run is told.
TEST(OutputFiles, ANameTakenWhileTheFileIsWrittenIsLeftAsItIs) {
  for (const PlantedCase& planted : kPlanted) {
    SCOPED_TRACE(std::string("planted ") + planted.name);
    testsupport::ScratchDirectory scratch;
    const fs::path path = scratch.path() / "out.mkv";
    const fs::path elsewhere = scratch.path() / "elsewhere";
    capture::OutputFile file(path, capture::Existing::kRefuse);
    file.Write(kIndices);
    if (!Plant(planted.planted, path, elsewhere)) continue;
    const std::string before = Describe(path);
    try {
      file.Close();
      ADD_FAILURE() << "named over what appeared";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("appeared while it was being written"),
                std::string::npos)
          << error.what();
    }
    EXPECT_EQ(Describe(path), before);
    EXPECT_FALSE(fs::exists(file.partialPath()));
  }
}

// Whatever took the partial name is not the run's: neither renamed nor
// removed, whether the file is completed or abandoned.
TEST(OutputFiles, WhatTookThePartialNameIsNeitherNamedNorRemoved) {
  for (const bool completed : {true, false}) {
    SCOPED_TRACE(completed ? "completed" : "abandoned");
    testsupport::ScratchDirectory scratch;
    const fs::path path = scratch.path() / "keys.txt";
    {
      capture::OutputFile file(path, capture::Existing::kRefuse);
      fs::rename(file.partialPath(), scratch.path() / "moved");
      std::ofstream(file.partialPath()) << "someone else's";
      if (completed) {
        EXPECT_THROW(file.Close(), std::runtime_error);
      }
    }
    EXPECT_EQ(Slurp(path.string() + ".part"), "someone else's");
    EXPECT_FALSE(fs::exists(path));
  }
}

// Two writers of one name: the second is refused at once, and the first one's
// file is whole.
TEST(OutputFiles, ASecondWriterOfTheSameNameIsRefusedAtOnce) {
  testsupport::ScratchDirectory scratch;
  const fs::path path = scratch.path() / "same.mkv";
  capture::OutputFile first(path, capture::Existing::kRefuse);
  first.Write(kIndices);
  try {
    capture::OutputFile second(path, capture::Existing::kRefuse);
    ADD_FAILURE() << "two writers share one partial file";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("another run"), std::string::npos) << error.what();
  }
  first.Close();
  EXPECT_EQ(Slurp(path), std::string(kIndices.begin(), kIndices.end()));
}

// Only its owner can read it while it is partial; complete, it has the
// permissions of any new file of the user.
TEST(OutputFiles, APartialFileIsItsOwnersAlone) {
  testsupport::ScratchDirectory scratch;
  const fs::path path = scratch.path() / "audio.wav";
  const mode_t mask = umask(0);
  umask(mask);
  capture::OutputFile file(path, capture::Existing::kRefuse);
  struct stat partial {};
  ASSERT_EQ(stat(file.partialPath().c_str(), &partial), 0);
  EXPECT_EQ(partial.st_mode & 0777, 0600u);
  file.Close();
  struct stat complete {};
  ASSERT_EQ(stat(path.c_str(), &complete), 0);
  EXPECT_EQ(complete.st_mode & 0777, 0666u & ~mask);
  EXPECT_FALSE(fs::exists(file.partialPath()));
}

TEST(RecordingFiles, TheAudioHeaderCountsTheSamplesAppended) {
  testsupport::ScratchDirectory scratch;
  const fs::path path = scratch.path() / "audio.wav";
  WavWriter wav(path, 22050);
  const std::vector<std::int16_t> samples = {1, -2, 0x1234};
  wav.Append(samples);
  wav.Append(samples);
  wav.Close();
  const std::string bytes = Slurp(path);
  ASSERT_EQ(bytes.size(), 44u + 12u);
  auto le32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    }
    return v;
  };
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(4), 36u + 12u);
  EXPECT_EQ(le32(24), 22050u);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(le32(40), 12u);
  // Little-endian 16-bit samples: -2 is FE FF, 1234h is 34 12.
  EXPECT_EQ(bytes.substr(44, 6), std::string("\x01\x00\xFE\xFF\x34\x12", 6));
  EXPECT_EQ(wav.SampleCount(), 6u);
}

}  // namespace
}  // namespace hosts
