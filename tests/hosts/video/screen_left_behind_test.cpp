// SPDX-License-Identifier: GPL-2.0-or-later
// The screen the PC is left with: a recording goes on for 2 s of machine time
// after the intro has ended, and shows there what the PC shows, the screen
// the intro left with DOS's prompt below it. Recorded by the built program
// into a folder and into a Matroska file, and read back through the FFmpeg
// libraries, after the credits and after a run-time error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hosts/video/video_decoder.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr double kShownSeconds = 2.0;
// A frame of the VGA's text mode, about 70.086 a second.
constexpr double kFrameSeconds = 1 / 70.086;
// A cell of the text mode: 9 dots by 16 scan lines.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
// The cursor blinks every 8 frames; the intro shows it as scan lines 12-13.
constexpr int kBlinkFrames = 8;
constexpr int kCursorTop = 12;
constexpr int kCursorBottom = 13;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Ended {
  int exitCode = -1;
  double runSeconds = -1;  // when the run ended, from the host's closing line
  std::string err;
};

Ended RecordIntro(const std::string& arguments, const fs::path& directory, const fs::path& logs) {
  const fs::path errFile = logs / "stderr.txt";
  const std::string command = std::string(INTRO_PROGRAM) + " --headless --seed 1 " + arguments +
                              " --dir " + directory.string() + " >/dev/null 2>" + errFile.string() +
                              " </dev/null";
  const int status = std::system(command.c_str());
  Ended ended;
  ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.err = Slurp(errFile);
  const std::string after = "after ";
  const std::size_t end = ended.err.find(" s of machine time");
  const std::size_t start = ended.err.rfind(after, end);
  if (end != std::string::npos && start != std::string::npos) {
    ended.runSeconds =
        std::stod(ended.err.substr(start + after.size(), end - start - after.size()));
  }
  return ended;
}

// What a recording showed: the start screen, and its last pictures with
// their machine times, in order. DOS writes the start screen while the
// first picture is on its way, so the beam shows it whole from the second.
struct Shown {
  videotest::Picture first;
  std::vector<videotest::Picture> last;
  std::vector<double> lastSeconds;
};

// More than the pictures of the time shown after the end, so that the last
// picture of the intro's own is among them.
constexpr std::size_t kKept = 160;

Shown ShownInFolder(const fs::path& folder) {
  std::vector<double> seconds;
  std::ifstream index(folder / "frames.tsv");
  std::string line;
  std::getline(index, line);
  while (std::getline(index, line)) {
    std::istringstream fields(line);
    long long n = 0, time = 0;
    fields >> n >> time;
    seconds.push_back(static_cast<double>(time) / 1e9);
  }
  auto picture = [&](std::size_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", n);
    const videotest::IndexedImage png = videotest::DecodeIndexedPng(folder / name);
    videotest::Picture rgb{png.width, png.height, {}};
    for (const std::uint8_t colour : png.indices) rgb.pixels.push_back(png.palette[colour]);
    return rgb;
  };
  Shown shown;
  if (seconds.empty()) return shown;
  shown.first = picture(1);
  for (std::size_t n = seconds.size() > kKept ? seconds.size() - kKept : 0; n < seconds.size();
       ++n) {
    shown.last.push_back(picture(n));
    shown.lastSeconds.push_back(seconds[n]);
  }
  return shown;
}

// A Matroska picture as the text screen's 720 x 400 pixels: the video holds
// each of them as a block (both modes fill its frame), of which the first
// pixel is taken.
videotest::Picture AsTextScreen(const videotest::Picture& picture) {
  constexpr int kWidth = 80 * kCellWidth, kHeight = 25 * kCellHeight;
  const int across = picture.width / kWidth, down = picture.height / kHeight;
  videotest::Picture text{kWidth, kHeight, {}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) text.pixels.push_back(picture.At(x * across, y * down));
  }
  return text;
}

Shown ShownInVideo(const fs::path& file) {
  Shown shown;
  std::size_t pictures = 0;
  std::deque<videotest::Picture> last;
  const videotest::DecodedVideo video =
      videotest::DecodeVideo(file, [&](const videotest::Picture& frame) {
        const videotest::Picture picture = AsTextScreen(frame);
        if (pictures++ == 1) shown.first = picture;
        last.push_back(picture);
        if (last.size() > kKept) last.pop_front();
      });
  shown.last.assign(last.begin(), last.end());
  shown.lastSeconds.assign(video.frameSeconds.end() - static_cast<std::ptrdiff_t>(last.size()),
                           video.frameSeconds.end());
  return shown;
}

// The dots of text cells `columns` (from 1, `count` of them) of text row
// `row` (from 1), scan lines `top` to `bottom` of the cells.
std::vector<std::uint32_t> Cells(const videotest::Picture& p, int column, int count, int row,
                                 int top = 0, int bottom = kCellHeight - 1) {
  std::vector<std::uint32_t> dots;
  for (int y = (row - 1) * kCellHeight + top; y <= (row - 1) * kCellHeight + bottom; ++y) {
    for (int x = (column - 1) * kCellWidth; x < (column - 1 + count) * kCellWidth; ++x) {
      dots.push_back(p.At(x, y));
    }
  }
  return dots;
}

bool AllBlack(const std::vector<std::uint32_t>& dots) {
  for (const std::uint32_t dot : dots) {
    if (dot != 0) return false;
  }
  return true;
}

// The scan lines above text row `row` (from 1).
std::vector<std::uint32_t> Above(const videotest::Picture& p, int row) {
  return {p.pixels.begin(),
          p.pixels.begin() + static_cast<std::ptrdiff_t>((row - 1) * kCellHeight * p.width)};
}

struct Ending {
  const char* name;
  int exitCode;
  int promptRow;      // where DOS writes its prompt
  bool cursorShown;   // as the intro left it
  int lastCursorRow;  // where the intro left the cursor
  int reportRow;      // where the run time's error report stands, from column 10; 0: none
};

// The last 2 s of a recording: the prompt written as the start screen shows
// it, one line below the intro's last, and the screen above it as the intro
// left it, error report included, unchanged to the end; the cursor after the
// prompt, blinking every 8 frames if the intro left it shown. Before them, no
// prompt.
void ExpectTheScreenLeftBehind(const Shown& shown, const Ended& ended, const Ending& ending) {
  ASSERT_EQ(shown.last.size(), kKept);
  ASSERT_EQ(shown.first.width, 720) << "the start is in text mode";
  const double programEnded = ended.runSeconds - kShownSeconds;
  std::size_t firstAfter = 0;
  while (firstAfter < kKept && shown.lastSeconds[firstAfter] <= programEnded) ++firstAfter;
  ASSERT_GT(firstAfter, 0u) << "the intro's last picture is kept";
  const std::size_t after = kKept - firstAfter;
  EXPECT_GE(static_cast<double>(after), kShownSeconds / kFrameSeconds - 1);
  EXPECT_LE(static_cast<double>(after), kShownSeconds / kFrameSeconds + 1);
  // The closing line gives milliseconds.
  EXPECT_NEAR(shown.lastSeconds.back(), ended.runSeconds, kFrameSeconds + 0.0005);

  const std::vector<std::uint32_t> prompt = Cells(shown.first, 1, 4, 1);  // "C:\>" of "C:\>intro"
  ASSERT_FALSE(AllBlack(prompt));
  const videotest::Picture& lastOfTheIntro = shown.last[firstAfter - 1];
  EXPECT_NE(Cells(lastOfTheIntro, 1, 4, ending.promptRow), prompt) << "the prompt came early";
  // DOS writes at the end, when the picture of that moment may be on its way
  // with the rows above the beam drawn: the beam shows the prompt whole from
  // the next picture on.
  const std::size_t whole = firstAfter + 1;
  int lit = 0;
  int changes = 0;
  bool wasLit = false;
  for (std::size_t k = whole; k < kKept; ++k) {
    SCOPED_TRACE("the picture at " + std::to_string(shown.lastSeconds[k]) + " s");
    const videotest::Picture& p = shown.last[k];
    ASSERT_EQ(p.width, 720);
    EXPECT_EQ(Cells(p, 1, 4, ending.promptRow), prompt);
    EXPECT_TRUE(Above(p, ending.lastCursorRow) == Above(shown.last[whole], ending.lastCursorRow));
    if (ending.reportRow != 0) {
      EXPECT_FALSE(AllBlack(Cells(p, 10, 31, ending.reportRow)));
    }
    // The cursor's scan lines all lit, or none; the cell's others blank.
    const std::vector<std::uint32_t> cursor =
        Cells(p, 5, 1, ending.promptRow, kCursorTop, kCursorBottom);
    const bool isLit = !AllBlack(cursor);
    if (isLit) {
      EXPECT_EQ(cursor, std::vector<std::uint32_t>(cursor.size(), cursor.front()));
    }
    EXPECT_TRUE(AllBlack(Cells(p, 5, 1, ending.promptRow, 0, kCursorTop - 1)));
    EXPECT_TRUE(AllBlack(Cells(p, 5, 1, ending.promptRow, kCursorBottom + 1, kCellHeight - 1)));
    lit += isLit ? 1 : 0;
    if (k > whole && isLit != wasLit) ++changes;
    wasLit = isLit;
  }
  if (ending.cursorShown) {
    // About 140 pictures: on and off every 8, 17 changes or so.
    EXPECT_NEAR(lit, static_cast<int>(after) / 2, kBlinkFrames);
    EXPECT_NEAR(changes, static_cast<int>(after) / kBlinkFrames, 1);
  } else {
    EXPECT_EQ(lit, 0);
  }
}

const Ending kCredits{"after the credits", 0, 11, true, 10, 0};
// "JuST w8..Runtime error 005 at XXXX:YYYY." on row 3, a blank row, and the
// prompt. The cursor is as the intro hid it for its banner: DOS does not
// show it again.
const Ending kError5{"after error 5", 5, 5, false, 4, 3};

void PrepareEnding(const Ending& ending, const fs::path& directory) {
  if (ending.exitCode != 5) return;
  const fs::path name = directory / "TeMP.FLi";
  std::ofstream(name) << "read-only";
  fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(ScreenLeftBehind, AFolderRecordingShowsItForItsLast2Seconds) {
  for (const Ending& ending : {kCredits, kError5}) {
    SCOPED_TRACE(ending.name);
    testsupport::ScratchDirectory scratch;
    PrepareEnding(ending, scratch.path());
    const fs::path folder = scratch.path() / "rec";
    const Ended ended =
        RecordIntro("--key-at 3 --record " + folder.string(), scratch.path(), scratch.path());
    ASSERT_EQ(ended.exitCode, ending.exitCode) << ended.err;
    ExpectTheScreenLeftBehind(ShownInFolder(folder), ended, ending);
    // The final screen is the one shown last.
    std::istringstream screen(Slurp(folder / "screen.txt"));
    std::string line;
    for (int row = 0; row <= ending.promptRow; ++row) std::getline(screen, line);
    EXPECT_TRUE(line.starts_with("C:\\> ")) << line;
  }
}

TEST(ScreenLeftBehind, AMatroskaRecordingShowsItForItsLast2Seconds) {
  for (const Ending& ending : {kCredits, kError5}) {
    SCOPED_TRACE(ending.name);
    testsupport::ScratchDirectory scratch;
    PrepareEnding(ending, scratch.path());
    const fs::path file = scratch.path() / "run.mkv";
    const Ended ended =
        RecordIntro("--key-at 3 --record " + file.string(), scratch.path(), scratch.path());
    ASSERT_EQ(ended.exitCode, ending.exitCode) << ended.err;
    EXPECT_NE(ended.err.find("wrote " + file.string()), std::string::npos) << ended.err;
    ExpectTheScreenLeftBehind(ShownInVideo(file), ended, ending);
  }
}

// The bound on machine time still bounds the whole run: it cuts the screen
// left behind short, and the intro's own exit code stands.
TEST(ScreenLeftBehind, TheBoundCutsItShort) {
  testsupport::ScratchDirectory scratch;
  PrepareEnding(kError5, scratch.path());
  const fs::path folder = scratch.path() / "rec";
  const Ended ended = RecordIntro("--key-at 3 --max-time 2.5 --record " + folder.string(),
                                  scratch.path(), scratch.path());
  EXPECT_EQ(ended.exitCode, 5) << ended.err;
  EXPECT_DOUBLE_EQ(ended.runSeconds, 2.5);
  EXPECT_EQ(ended.err.find("bound"), std::string::npos) << ended.err;
  const Shown shown = ShownInFolder(folder);
  ASSERT_FALSE(shown.last.empty());
  EXPECT_EQ(Cells(shown.last.back(), 1, 4, kError5.promptRow), Cells(shown.first, 1, 4, 1));
}

}  // namespace
