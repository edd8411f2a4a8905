// SPDX-License-Identifier: GPL-2.0-or-later
#include "intro_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>

#include "assets/embedded_assets.h"
#include "platform/devices/ports.h"
#include "tests/support/timeline_access.h"

namespace intro {
namespace {

namespace fs = std::filesystem;
using platform::kNanosPerSecond;
using platform::VideoMode;
using testing::IntroRun;
using testsupport::ScratchDirectory;

constexpr int kBannerRow = 3;  // the DOS prompt is on row 1, the cursor on row 2

// The characters of columns from..to (1-based) of a row of text cells.
std::string CellsRowText(std::span<const std::uint8_t> cells, int row, int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c)
    s += static_cast<char>(cells[static_cast<std::size_t>(((row - 1) * 80 + c - 1) * 2)]);
  return s;
}

std::string RowText(IntroRun& run, int row, int from, int to) {
  return CellsRowText(run.machine().TextMemory(), row, from, to);
}

// The draws the intro makes before its first dot: one colour below 17 for
// each of the 4 spinner glyphs of the 9 banner letters; then one below 600
// per module byte. Computed here with the generator's own rule.
int RandomDotsForSeed(std::uint32_t seed) {
  auto draw = [&seed](std::uint32_t n) {
    seed = seed * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * n) >> 32);
  };
  for (int i = 0; i < 36; ++i) draw(17);
  int dots = 0;
  for (std::size_t i = 0; i < assets::kMusicSize; ++i) dots += draw(600) == 50;
  return dots;
}

const IntroRun::Frame& FirstFrameAfter(const IntroRun& run, double seconds) {
  for (const auto& f : run.frames()) {
    if (f.video.time >= static_cast<platform::Nanos>(seconds * kNanosPerSecond)) return f;
  }
  return run.frames().back();
}

std::string FrameRowText(const platform::VideoFrame& frame, int row, int from, int to) {
  return CellsRowText(frame.cells, row, from, to);
}

// The text screen at chosen machine times. Text memory keeps the banner
// while the picture is up, so later looks still see it.
class TextSnapshots {
 public:
  TextSnapshots(IntroRun& run, std::vector<double> seconds) : shots_(seconds.size()) {
    for (std::size_t i = 0; i < seconds.size(); ++i) {
      platform::testing::TimelineAccess::Schedule(
          run.machine(), static_cast<platform::Nanos>(seconds[i] * kNanosPerSecond),
          [this, i, &run](platform::Nanos) {
            auto text = run.machine().TextMemory();
            shots_[i].assign(text.begin(), text.begin() + 4000);
          });
    }
  }
  std::string Row(std::size_t shot, int row, int from, int to) const {
    return CellsRowText(shots_[shot], row, from, to);
  }
  int Attr(std::size_t shot, int column, int row) const {
    return shots_[shot][static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
  }

 private:
  std::vector<std::vector<std::uint8_t>> shots_;
};

TEST(IntroRun, BannerIsTypedInSlotsOf200MsThenTheDotsFollowOnItsRow) {
  ScratchDirectory dir;
  IntroRun run(dir.path(), 7);
  run.KeepFrames([](const platform::VideoFrame&) { return false; });
  // Each letter lands at the end of its 200 ms slot, after four spinner
  // glyphs of 50 ms; the ninth at 1.8 s.
  const TextSnapshots shots(run, {1.03, 1.8, 3.0});
  run.KeyAt(8);
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(shots.Row(0, kBannerRow, 1, 6), "JuST -");
  EXPECT_EQ(shots.Row(1, kBannerRow, 1, 9), "JuST w8.\\");
  EXPECT_EQ(shots.Row(2, kBannerRow, 1, 9), "JuST w8..");
  for (int c = 1; c <= 9; ++c) EXPECT_EQ(shots.Attr(2, c, kBannerRow), 0x07);
  const int expectedDots = 6 + RandomDotsForSeed(7);
  ASSERT_LE(expectedDots, 71);
  EXPECT_EQ(shots.Row(2, kBannerRow, 10, 9 + expectedDots),
            std::string(static_cast<std::size_t>(expectedDots), '.'));
  EXPECT_EQ(shots.Row(2, kBannerRow, 10 + expectedDots, 10 + expectedDots), " ");
  for (int c = 10; c < 10 + expectedDots; ++c) EXPECT_EQ(shots.Attr(2, c, kBannerRow), 0x07);
}

// Writing the module takes its time as on the PC, about a second, so the
// ninth letter and then the dots are seen on the banner's row, frame by frame.
TEST(IntroRun, TheDotsCreepAlongTheBannerRowWhileTheMusicIsWritten) {
  ScratchDirectory dir;
  IntroRun run(dir.path(), 7);
  run.KeepFrames([](const platform::VideoFrame& f) { return f.mode == VideoMode::kText80x25; });
  run.KeyAt(8);
  ASSERT_EQ(run.Run(), 0);
  auto dotsIn = [](const platform::VideoFrame& f) {
    const std::string row = FrameRowText(f, kBannerRow, 10, 80);
    return static_cast<int>(row.find_first_not_of('.'));
  };
  const auto& frames = run.frames();
  const auto ninth = std::find_if(frames.begin(), frames.end(), [](const IntroRun::Frame& f) {
    return FrameRowText(f.video, kBannerRow, 1, 9) == "JuST w8..";
  });
  ASSERT_NE(ninth, frames.end());
  EXPECT_EQ(dotsIn(ninth->video), 0);  // the letter is seen before any dot
  // The banner's frames end where the picture's begin; the credits come later.
  const auto banner = std::find_if(ninth, frames.end(), [](const IntroRun::Frame& f) {
    return FrameRowText(f.video, kBannerRow, 1, 9) != "JuST w8..";
  });
  std::set<int> counts;
  int previous = 0;
  for (auto f = ninth; f != banner; ++f) {
    const int dots = dotsIn(f->video);
    EXPECT_GE(dots, previous) << "frame " << f->video.number;
    previous = dots;
    counts.insert(dots);
  }
  // The last two dots come with the switch to the picture: no frame shows them.
  EXPECT_EQ(previous, 6 + RandomDotsForSeed(7) - 2);
  EXPECT_GE(counts.size(), 10u);  // the row fills in many steps, not at once
  const platform::Nanos writing = std::prev(banner)->video.time - ninth->video.time;
  EXPECT_GT(writing, 8 * kNanosPerSecond / 10);
  EXPECT_LT(writing, 12 * kNanosPerSecond / 10);
}

TEST(IntroRun, TheTextPhaseHidesTheCursorAndShowsThePrompt) {
  ScratchDirectory dir;
  IntroRun run(dir.path());
  run.KeepFrames([](const platform::VideoFrame& f) { return f.mode == VideoMode::kText80x25; });
  run.KeyAt(8);
  ASSERT_EQ(run.Run(), 0);
  const auto& during = FirstFrameAfter(run, 1.0).video;
  EXPECT_TRUE(during.cursorStart & 0x20);
  EXPECT_EQ(FrameRowText(during, 1, 1, 9), "C:\\>intro");
}

TEST(IntroRun, EndsWithTheCreditsScreenAndTheKeyStillWaiting) {
  ScratchDirectory dir;
  IntroRun run(dir.path());
  run.KeepFrames([](const platform::VideoFrame&) { return false; });
  run.KeyAt(10);
  ASSERT_EQ(run.Run(), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "TeMP.FLi"));
  platform::Machine& m = run.machine();
  EXPECT_EQ(m.Mode(), VideoMode::kText80x25);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The scroller's blanks passed over columns 9 to 76 in white.
      if (row == 2 && column >= 18 && column <= 76) {
        ASSERT_EQ(run.Char(column, row), ' ') << column;
        ASSERT_EQ(run.Attr(column, row), 0x0F) << column;
      } else if (!(row == 2 && column <= 17)) {
        ASSERT_EQ(run.Char(column, row), ' ') << column << "," << row;
        ASSERT_EQ(run.Attr(column, row), 0x07) << column << "," << row;
      }
    }
  }
  EXPECT_EQ(RowText(run, 2, 1, 17), "CoDeD BY ZELMoRUK");
  // Column 9 is the scroller's leading blank, in white.
  const std::vector<int> attributes = {7, 7, 7, 7, 7, 7, 7, 7, 15, 15, 15, 15, 15, 7, 15, 15, 15};
  for (int c = 1; c <= 17; ++c)
    EXPECT_EQ(run.Attr(c, 2), attributes[static_cast<std::size_t>(c - 1)]) << c;
  EXPECT_EQ(m.CrtcRegister(platform::ports::kCrtcCursorStart), 0x0C);
  EXPECT_EQ(m.CrtcRegister(platform::ports::kCrtcCursorEnd), 0x0D);
  EXPECT_EQ(m.pc().bios().GetCursorPosition().row, 9);
  EXPECT_EQ(m.pc().bios().GetCursorPosition().column, 0);
  EXPECT_EQ(m.CrtcRegister(platform::ports::kCrtcPresetRowScan), 0);
  // The key that ended the effect was never read.
  EXPECT_TRUE(m.pc().bios().PeekKeystroke().has_value());
  EXPECT_FALSE(run.program().module().Loaded);
  EXPECT_EQ(run.program().module().Size, 0);
  EXPECT_EQ(m.pc().runtime().HeapInUse(), 0u);
}

// The scroller as the beam shows it. Each step writes the handle, waits 8 ms
// and then writes its shift, and the next step writes its handle at once; a
// frame takes the shift up at its start and draws row 2 about a millisecond
// later. So a frame shows the handle of the step whose shift it took up or of
// the next one; of the one after that only when the next one's shift came
// between the frame's start and row 2, with the following handle right
// behind it.
TEST(IntroRun, TheScrollerShowsEachHandleWithTheShiftOfItsStepOrTheOneBefore) {
  struct RowScanWrites : platform::PortObserver {
    std::uint8_t index = 0;
    std::vector<platform::Nanos> times;
    void OnPortWrite(std::uint16_t port, std::uint8_t value, platform::Nanos at) override {
      if (port == platform::ports::kCrtcIndex) index = value;
      if (port == platform::ports::kCrtcData && index == platform::ports::kCrtcPresetRowScan) {
        times.push_back(at);
      }
    }
    void OnPortRead(std::uint16_t, std::uint8_t, platform::Nanos) override {}
  } writes;
  ScratchDirectory dir;
  IntroRun run(dir.path());
  run.KeepFrames([](const platform::VideoFrame& f) { return f.mode == VideoMode::kText80x25; });
  run.machine().AttachPortObserver(&writes);
  run.KeyAt(8);
  ASSERT_EQ(run.Run(), 0);

  // The columns of the steps in order, and the shift each writes; before the
  // first, the handle as typed in the step's place, with no shift.
  std::vector<int> steps;
  for (int k = 9; k <= 67; ++k) steps.push_back(k);
  for (int k = 67; k >= 9; --k) steps.push_back(k);
  auto column = [&](int step) { return step < 0 ? 9 : steps[static_cast<std::size_t>(step)]; };
  auto shift = [&](int step) {
    const int j = column(step) % 32;
    return step < 0 ? 0 : j < 16 ? j : 31 - j;
  };
  // The sweep's shifts, then the one that puts the screen back.
  ASSERT_GT(writes.times.size(), steps.size());
  const std::size_t first = writes.times.size() - 1 - steps.size();
  auto shiftWritten = [&](int step) {
    return writes.times[first + static_cast<std::size_t>(step)];
  };
  const int lastStep = static_cast<int>(steps.size()) - 1;
  const platform::DisplayTiming& timing = run.machine().timing();
  const platform::Nanos scanOut = timing.ScanOutEnd(0) - timing.FrameStart(0);

  int framesSeen = 0;
  bool allRight = true;
  std::string table;
  for (const IntroRun::Frame& frame : run.frames()) {
    const platform::VideoFrame& f = frame.video;
    const platform::Nanos start = f.time - scanOut;
    if (start > shiftWritten(lastStep)) break;
    // Row 2 as its first scan line showed it.
    const int line = (f.presetRowScan < 16 ? 16 : 48) - f.presetRowScan;
    std::span<const std::uint8_t> rows = f.cells;
    int firstRow = 0;
    for (const platform::ScanBand& band : f.bands) {
      if (line < band.endLine) {
        rows = band.rows;
        firstRow = band.firstRow;
        break;
      }
    }
    const std::string row2 =
        CellsRowText(rows.subspan(static_cast<std::size_t>(1 - firstRow) * 160), 1, 1, 80);
    const std::size_t handle = row2.find("ZELM");
    if (handle == std::string::npos) continue;
    // The step blanks column k and puts the handle after it.
    const int k = static_cast<int>(handle);
    int latched = -1;
    while (latched < lastStep && shiftWritten(latched + 1) < start) ++latched;
    const platform::Nanos row2At =
        start + platform::DotTime(std::int64_t{line} * 900, platform::kDotClock720Hz);
    int off = -1;
    for (int ahead = 0; ahead <= 2 && latched + ahead <= lastStep; ++ahead) {
      if (column(latched + ahead) == k) {
        off = ahead;
        break;
      }
    }
    const bool right = f.presetRowScan == shift(latched) &&
                       (off == 0 || off == 1 || (off == 2 && shiftWritten(latched + 1) < row2At));
    allRight = allRight && right;
    table += "frame " + std::to_string(f.number) + ": handle at " + std::to_string(k) + ", shift " +
             std::to_string(f.presetRowScan) + ", " + std::to_string(off) + " steps after it" +
             (right ? "" : " <-") + "\n";
    ++framesSeen;
  }
  EXPECT_TRUE(allRight) << table;
  // The typing of the handle, then 118 steps of at least 8 ms over some 70 frames.
  EXPECT_GT(framesSeen, 60) << table;
}

TEST(IntroRun, FirstFramesShowAnEmptyBandThenThePictureOneRowDown) {
  ScratchDirectory dir;
  IntroRun run(dir.path());
  run.KeepFrames(
      [](const platform::VideoFrame& f) { return f.mode == VideoMode::kGraphics320x200; });
  run.KeyAt(8);
  ASSERT_EQ(run.Run(), 0);
  // The first frame the effect composed is the first with the outline's
  // colour: red 36 from LensY, green 101 mod 63 from LensX, blue 1.
  auto composed = std::find_if(run.frames().begin(), run.frames().end(), [](const auto& f) {
    return f.video.dac[7 * 3] == 36 && f.video.dac[7 * 3 + 1] == 38 && f.video.dac[7 * 3 + 2] == 1;
  });
  ASSERT_NE(composed, run.frames().end());
  // Up to then the screen was black: every DAC entry 0.
  for (auto f = run.frames().begin(); f != composed; ++f) {
    if (f->video.time < composed->video.time - 4 * kNanosPerSecond) {
      ASSERT_TRUE(
          std::all_of(f->video.dac.begin(), f->video.dac.end(), [](auto v) { return v == 0; }));
    }
  }
  const auto& first = composed->video.pixels;
  const std::set<int> barColours(BarColours.begin() + 1, BarColours.end());
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 289; ++x) {
      const int v = first[static_cast<std::size_t>(y * 320 + x)];
      const bool outline = ((x == 101 || x == 141) && y >= 36 && y <= 76) ||
                           ((y == 36 || y == 76) && x >= 101 && x <= 141);
      if (outline) {
        ASSERT_EQ(v, 7) << x << "," << y;
      } else if (v != 0) {
        ASSERT_TRUE(barColours.count(v)) << x << "," << y << " = " << v;
      }
    }
  }
  // The second frame shows the picture from screen row 1; the bars and the
  // lens are left of column 270.
  const auto& second = std::next(composed)->video.pixels;
  const auto picture = assets::PictureBlock().subspan(assets::kPicturePixelsOffset);
  for (int y = 0; y < 180; ++y) {
    for (int x = 270; x < 289; ++x) {
      ASSERT_EQ(second[static_cast<std::size_t>((y + 1) * 320 + x)],
                picture[static_cast<std::size_t>(y * 320 + x)]);
    }
  }
  // Columns 289 to 319 keep the entry copy of the picture.
  for (int y = 0; y < 198; ++y) {
    for (int x = 289; x < 320; ++x) {
      ASSERT_EQ(second[static_cast<std::size_t>(y * 320 + x)],
                picture[static_cast<std::size_t>(y * 320 + x)]);
    }
  }
}

TEST(IntroRun, BandLensAndPhaseRunTheirCycles) {
  ScratchDirectory dir;
  IntroRun run(dir.path());
  run.KeepFrames(
      [](const platform::VideoFrame& f) { return f.mode == VideoMode::kGraphics320x200; });
  run.KeyAt(20);
  ASSERT_EQ(run.Run(), 0);
  std::vector<IntroRun::Frame> effect;
  bool started = false;
  for (const auto& f : run.frames()) {
    started = started || (f.video.dac[21] == 36 && f.video.dac[22] == 38 && f.video.dac[23] == 1);
    if (started && f.video.time < 20 * kNanosPerSecond) effect.push_back(f);
  }
  ASSERT_GT(effect.size(), 700u);
  EXPECT_EQ(effect[0].bandRow, 0);
  EXPECT_EQ(effect[1].bandRow, 1);
  EXPECT_EQ(effect[21].bandRow, 21);
  EXPECT_EQ(effect[22].bandRow, 20);
  EXPECT_EQ(effect[0].lensX, 101);
  EXPECT_EQ(effect[0].lensY, 36);
  std::vector<int> phases = {1};  // the blue used by each frame
  for (const auto& f : effect) phases.push_back(f.bluePhase);
  EXPECT_EQ(std::vector<int>(phases.begin(), phases.begin() + 4), (std::vector<int>{1, 3, 5, 7}));
  for (std::size_t n = 1; n + 318 < effect.size(); ++n) {
    ASSERT_EQ(effect[n].bandRow, effect[n + 40].bandRow) << n;
    ASSERT_EQ(effect[n].lensX, effect[n + 318].lensX) << n;
    ASSERT_EQ(effect[n].lensY, effect[n + 198].lensY) << n;
    if (n > 60) {
      ASSERT_EQ(phases[n], phases[n + 72]) << n;
    }
    ASSERT_GE(effect[n].bandRow, 1);
    ASSERT_LE(effect[n].bandRow, 21);
    ASSERT_GE(effect[n].lensX, 4);
    ASSERT_LE(effect[n].lensX, 216);
    ASSERT_GE(effect[n].lensY, 4);
    ASSERT_LE(effect[n].lensY, 136);
    if (n > 60) {
      ASSERT_GE(phases[n], 5);
      ASSERT_LE(phases[n], 117);
    }
  }
  // Frames follow one another at the display's refresh, none skipped.
  for (std::size_t n = 1; n < effect.size(); ++n) {
    ASSERT_EQ(effect[n].video.number, effect[n - 1].video.number + 1);
  }
}

TEST(IntroRun, KeysDuringTheBannerAreDroppedAndTheEffectStillRuns) {
  ScratchDirectory dir;
  IntroRun run(dir.path());
  run.KeepFrames([](const platform::VideoFrame&) { return false; });
  run.KeyAt(0.5);
  run.KeyAt(1.5, platform::ScanCode{0x1C});  // Enter
  run.KeyAt(12);
  ASSERT_EQ(run.Run(), 0);
  // The credits take 3.5 s of fade, about 3.7 s of typing and scrolling and
  // 3 s of waiting after the key at 12 s: the effect ran until that key.
  EXPECT_GT(run.machine().Now(), 22 * kNanosPerSecond);
}

TEST(IntroRun, AFileThatCannotBeReplacedEndsTheRunWithError5BeforeAnyDot) {
  ScratchDirectory dir;
  fs::create_directory(dir.path() / "TeMP.FLi");
  IntroRun run(dir.path());
  EXPECT_EQ(run.Run(), 5);
  EXPECT_TRUE(run.standardOutput().starts_with("Runtime error 005 at ")) << run.standardOutput();
  EXPECT_EQ(RowText(run, kBannerRow, 1, 9), "JuST w8..");
  // The report follows the banner on its row; no dot came before it.
  EXPECT_EQ(RowText(run, kBannerRow, 10, 23), "Runtime error ");
}

TEST(IntroRun, ALinkNamedLikeTheFileIsRefusedAndItsTargetKept) {
  ScratchDirectory dir;
  std::ofstream(dir.path() / "precious") << "keep";
  fs::create_symlink(dir.path() / "precious", dir.path() / "TeMP.FLi");
  IntroRun run(dir.path());
  EXPECT_EQ(run.Run(), 5);
  EXPECT_EQ(fs::file_size(dir.path() / "precious"), 4u);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "TeMP.FLi"));
}

TEST(IntroRun, AFileThatCannotBeReadBackGivesASilentIntroWithFiveDots) {
  ScratchDirectory dir;
  const std::vector<int> seen = testsupport::RunAsOrdinaryUser(dir.path(), [&] {
    // The file is made without read permission for its owner.
    umask(0400);
    IntroRun run(dir.path(), 3);
    run.KeepFrames([](const platform::VideoFrame&) { return false; });
    const TextSnapshots shots(run, {3.0});
    run.KeyAt(9);
    const int code = run.Run();
    int dots = 0;
    for (int c = 10; c <= 80; ++c) dots += shots.Row(0, kBannerRow, c, c) == ".";
    const auto& levels = run.program().effect().Status.EqualizerLevels;
    const bool noBars = std::all_of(levels.begin(), levels.end(), [](int l) { return l == 255; });
    return std::vector<int>{code, run.program().module().Loaded ? 1 : 0, noBars ? 1 : 0,
                            fs::exists(dir.path() / "TeMP.FLi") ? 1 : 0, dots};
  });
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 0, 5 + RandomDotsForSeed(3)}));
}

// Wall time on a busy host: every look at it finds it later by up to 3 ms
// (the host computed in between), and every sleep ends up to half a
// millisecond late. It runs away from the machine, which gives up what it
// lost now and then, as after a hold-up.
class BusyHostClock final : public platform::Clock {
 public:
  platform::Nanos Now() const override {
    wall_ += Draw(3 * platform::kNanosPerMillisecond);
    return wall_ - slipped_;
  }
  void WaitUntil(platform::Nanos t) override {
    wall_ = std::max(wall_, t + slipped_) + Draw(platform::kNanosPerMillisecond / 2);
  }
  bool IsVirtual() const override { return false; }
  void Slip(platform::Nanos amount) override { slipped_ += amount; }
  platform::Nanos slipped() const { return slipped_; }

 private:
  platform::Nanos Draw(platform::Nanos most) const {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<platform::Nanos>((state_ >> 33) % static_cast<std::uint64_t>(most));
  }
  mutable platform::Nanos wall_ = 0;
  mutable std::uint64_t state_ = 1;
  platform::Nanos slipped_ = 0;
};

// On the real clock the host's computing is no machine time: the window shows
// the very frames of the virtual clock's run, at their machine times, however
// slow or late the host is, so a key log of it replays exactly.
TEST(IntroRun, ARunOnTheRealClockIsTheRunOfTheVirtualClock) {
  ScratchDirectory virtualDir;
  IntroRun onVirtual(virtualDir.path(), 5);
  onVirtual.KeyAt(5.5);
  ASSERT_EQ(onVirtual.Run(), 0);

  ScratchDirectory realDir;
  BusyHostClock wall;
  IntroRun onReal(realDir.path(), 5, 120, &wall);
  onReal.KeyAt(5.5);
  ASSERT_EQ(onReal.Run(), 0);
  EXPECT_GT(wall.slipped(), 0) << "the host never fell behind";

  ASSERT_EQ(onReal.frames().size(), onVirtual.frames().size());
  for (std::size_t n = 0; n < onVirtual.frames().size(); ++n) {
    const platform::VideoFrame& real = onReal.frames()[n].video;
    const platform::VideoFrame& virtualFrame = onVirtual.frames()[n].video;
    ASSERT_EQ(real.time, virtualFrame.time) << "frame " << n;
    ASSERT_TRUE(real.mode == virtualFrame.mode && real.dac == virtualFrame.dac &&
                real.pixels == virtualFrame.pixels && real.cells == virtualFrame.cells &&
                real.presetRowScan == virtualFrame.presetRowScan &&
                real.cursorStart == virtualFrame.cursorStart &&
                real.cursorColumn == virtualFrame.cursorColumn &&
                real.cursorRow == virtualFrame.cursorRow)
        << "frame " << n << " differs";
  }
}

TEST(IntroRun, AReadOnlyFileEndsTheRunWithError5) {
  ScratchDirectory dir;
  const std::vector<int> seen = testsupport::RunAsOrdinaryUser(dir.path(), [&] {
    std::ofstream(dir.path() / "TeMP.FLi") << "old";
    fs::permissions(dir.path() / "TeMP.FLi", fs::perms::owner_read);
    IntroRun run(dir.path());
    const int code = run.Run();
    return std::vector<int>{code, run.standardOutput().starts_with("Runtime error 005 at ") ? 1 : 0,
                            static_cast<int>(fs::file_size(dir.path() / "TeMP.FLi"))};
  });
  EXPECT_EQ(seen, (std::vector<int>{5, 1, 3}));
}

}  // namespace
}  // namespace intro
