// SPDX-License-Identifier: GPL-2.0-or-later
// The committed assets are what the generators make from the committed
// sources, and what the program carries inside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "assets/embedded_assets.h"
#include "tests/assets/test_files.h"

namespace assets::test {
namespace {

// Ties three copies of the picture and the music together: what the generator writes, the file
// committed under this root, and the block embedded in the program. The generators run as separate
// programs writing into a temporary folder, so the committed files are only read. Comparison is
// byte for byte, so a change to one copy alone makes a test fail.
const std::filesystem::path kSourceDir = INTRO_SOURCE_DIR;

TEST(Generators, PictureGeneratorReproducesTheCommittedPicture) {
  TempDir dir;
  const auto rix = dir.path() / "picture.rix";
  const auto preview = dir.path() / "preview.png";
  ASSERT_EQ(
      RunCommand(Quoted(PICTURE_GEN_PATH) + " " + Quoted(rix) + " --preview " + Quoted(preview)),
      0);
  EXPECT_EQ(ReadBytes(rix), ReadBytes(kSourceDir / "assets" / "picture.rix"));
  // The preview is only checked for the eight-byte PNG signature. Its size is asserted first
  // because std::equal reads eight bytes from png.begin() without knowing where the data ends.
  const std::vector<std::uint8_t> png = ReadBytes(preview);
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(png.size(), signature.size());
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
}

TEST(Generators, MusicGeneratorReproducesTheCommittedModule) {
  TempDir dir;
  const auto hsc = dir.path() / "music.hsc";
  ASSERT_EQ(RunCommand(Quoted(MUSIC_GEN_PATH) + " " +
                       Quoted(kSourceDir / "tools" / "music" / "score.txt") + " " + Quoted(hsc)),
            0);
  EXPECT_EQ(ReadBytes(hsc), ReadBytes(kSourceDir / "assets" / "music.hsc"));
}

TEST(Generators, MusicGeneratorRefusesABrokenScore) {
  TempDir dir;
  const auto score = dir.path() / "broken.txt";
  {
    // The inner scope closes the stream, so the text is on disk before the generator reads it.
    std::ofstream file(score);
    file << "pattern 0\n";
  }
  // Exactly 1 is expected, not just any non-zero result.
  EXPECT_EQ(RunCommand(Quoted(MUSIC_GEN_PATH) + " " + Quoted(score) + " " +
                       Quoted(dir.path() / "out.hsc") + " 2>/dev/null"),
            1);
}

TEST(EmbeddedAssets, BlocksAreTheCommittedFilesByteForByte) {
  const auto picture = PictureBlock();
  const auto music = MusicBlock();
  EXPECT_EQ(std::vector<std::uint8_t>(picture.begin(), picture.end()),
            ReadBytes(kSourceDir / "assets" / "picture.rix"));
  EXPECT_EQ(std::vector<std::uint8_t>(music.begin(), music.end()),
            ReadBytes(kSourceDir / "assets" / "music.hsc"));
}

}  // namespace
}  // namespace assets::test
