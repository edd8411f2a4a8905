// SPDX-License-Identifier: GPL-2.0-or-later
// The writers of a recording make only new files; a screenshot or preview
// written at a path the user gave replaces what is there.
#include <gtest/gtest.h>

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
#include "tests/support/scratch_directory.h"

namespace hosts {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::uint8_t> kPalette(256 * 3);
const std::vector<std::uint8_t> kIndices = {1, 2, 3, 4};

TEST(RecordingFiles, AreNeverWrittenOverAFileOrThroughALink) {
  struct Writer {
    const char* name;
    std::function<void(const fs::path&)> write;
  };
  const std::vector<Writer> writers = {
      {"a frame",
       [](const fs::path& p) {
         capture::WriteIndexedPng(p, 2, 2, kIndices, kPalette, capture::Existing::kRefuse);
       }},
      {"the index or the screen",
       [](const fs::path& p) {
         const std::array<std::uint8_t, 3> text = {'a', 'b', '\n'};
         capture::WriteWholeFile(p, text, capture::Existing::kRefuse);
       }},
      {"the audio",
       [](const fs::path& p) {
         WavWriter wav(p, 8000);
         wav.Close();
       }},
  };
  enum class Planted { kFile, kLinkToAFile, kDanglingLink };
  for (const Writer& writer : writers) {
    for (const Planted planted : {Planted::kFile, Planted::kLinkToAFile, Planted::kDanglingLink}) {
      SCOPED_TRACE(std::string(writer.name) + ", planted " +
                   (planted == Planted::kFile          ? "a file"
                    : planted == Planted::kLinkToAFile ? "a link to a file"
                                                       : "a dangling link"));
      testsupport::ScratchDirectory scratch;
      const fs::path path = scratch.path() / "out";
      const fs::path target = planted == Planted::kFile ? path : scratch.path() / "elsewhere";
      if (planted != Planted::kDanglingLink) std::ofstream(target) << "the user's own";
      if (planted != Planted::kFile) fs::create_symlink(target, path);
      try {
        writer.write(path);
        ADD_FAILURE() << "wrote over what was planted";
      } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
      }
      if (planted == Planted::kDanglingLink) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
      } else {
        EXPECT_EQ(Slurp(target), "the user's own");
      }
    }
  }
}

TEST(RecordingFiles, APreviewOrScreenshotReplacesTheFileItIsGiven) {
  testsupport::ScratchDirectory scratch;
  const fs::path path = scratch.path() / "preview.png";
  std::ofstream(path) << "an older preview that was longer than the new image is";
  capture::WriteIndexedPng(path, 2, 2, kIndices, kPalette);
  const std::vector<std::uint8_t> png = capture::EncodeIndexedPng(2, 2, kIndices, kPalette);
  EXPECT_EQ(Slurp(path), std::string(png.begin(), png.end()));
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
