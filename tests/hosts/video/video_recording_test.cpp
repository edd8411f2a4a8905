// SPDX-License-Identifier: GPL-2.0-or-later
// Records the built intro headless into video files and reads them back
// through the same FFmpeg libraries, beside the folder recording of the same
// seed and keys.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/hosts/video/h264_sps.h"
#include "tests/hosts/video/video_decoder.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/small_disk.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRun = "--headless --seed 1 --key-at 7";

struct Result {
  int exitCode = -1;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Result RunIntro(const std::string& arguments, const fs::path& scratch,
                const std::string& launcher = "") {
  const fs::path errFile = scratch / "stderr.txt";
  const std::string command = launcher + INTRO_PROGRAM + std::string(" ") + arguments + " --dir " +
                              scratch.string() + " >/dev/null 2>" + errFile.string() +
                              " </dev/null";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(errFile)};
}

// The machine time the run ended at, from the host's closing line.
double RunSeconds(const std::string& err) {
  const std::string before = "after ";
  const std::size_t end = err.find(" s of machine time");
  const std::size_t start = err.rfind(before, end);
  if (end == std::string::npos || start == std::string::npos) return -1;
  return std::stod(err.substr(start + before.size(), end - start - before.size()));
}

struct FolderRecording {
  std::vector<long long> frameTimesNs;
  std::vector<std::string> modes;
  std::vector<std::int16_t> samples;
  double runSeconds = 0;
};

FolderRecording RecordFolder(const fs::path& scratch) {
  const fs::path folder = scratch / "frames";
  const Result r = RunIntro(std::string(kRun) + " --record " + folder.string(), scratch);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  FolderRecording recording;
  recording.runSeconds = RunSeconds(r.err);
  std::ifstream index(folder / "frames.tsv");
  std::string line;
  std::getline(index, line);
  while (std::getline(index, line)) {
    std::istringstream fields(line);
    long long n = 0, time = 0;
    std::string mode;
    fields >> n >> time >> mode;
    recording.frameTimesNs.push_back(time);
    recording.modes.push_back(mode);
  }
  const std::string wav = Slurp(folder / "audio.wav");
  recording.samples.resize((wav.size() - 44) / 2);
  std::memcpy(recording.samples.data(), wav.data() + 44, recording.samples.size() * 2);
  return recording;
}

fs::path FramePng(const fs::path& folder, std::size_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06zu.png", n);
  return folder / name;
}

TEST(VideoRecording, MatroskaKeepsEveryPixelFrameTimeAndSampleOfTheRun) {
  testsupport::ScratchDirectory scratch;
  const FolderRecording folder = RecordFolder(scratch.path());
  ASSERT_FALSE(folder.frameTimesNs.empty());
  const fs::path file = scratch.path() / "run.mkv";
  const Result r = RunIntro(std::string(kRun) + " --record " + file.string(), scratch.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("wrote " + file.string()), std::string::npos) << r.err;
  // Standard error is a file here: no progress line.
  EXPECT_EQ(r.err.find("recording"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(file.string() + ".part"));

  // Both modes fill the frame, each pixel a whole block (text 4 x 1, the
  // picture 9 x 2): every pixel of a block is the colour the frame's indexed
  // PNG gives its pixel.
  std::size_t picture = 0;
  std::size_t badPixels = 0;
  std::string firstBad;
  const videotest::DecodedVideo video = videotest::DecodeVideo(file, [&](const videotest::Picture&
                                                                             decoded) {
    if (picture >= folder.frameTimesNs.size()) return;
    const videotest::IndexedImage png =
        videotest::DecodeIndexedPng(FramePng(scratch.path() / "frames", picture));
    const int across = decoded.width / png.width;
    const int down = decoded.height / png.height;
    EXPECT_EQ(across * png.width, decoded.width) << "frame " << picture;
    EXPECT_EQ(down * png.height, decoded.height) << "frame " << picture;
    EXPECT_EQ(std::make_pair(across, down),
              png.width == 320 ? std::make_pair(9, 2) : std::make_pair(4, 1))
        << "frame " << picture;
    for (int y = 0; y < decoded.height; ++y) {
      for (int x = 0; x < decoded.width; ++x) {
        const std::uint32_t expected =
            png.palette[png.indices[static_cast<std::size_t>(y / down * png.width + x / across)]];
        if (decoded.At(x, y) != expected && badPixels++ == 0) {
          firstBad = "frame " + std::to_string(picture) + " at " + std::to_string(x) + "," +
                     std::to_string(y);
        }
      }
    }
    ++picture;
  });
  EXPECT_EQ(badPixels, 0u) << "first at " << firstBad;
  // Indexed pictures, as the PNGs: the indices and the palette are kept.
  EXPECT_EQ(video.videoCodec, "png");
  EXPECT_EQ(video.pixelFormat, "pal8");
  EXPECT_EQ(video.audioCodec, "flac");
  EXPECT_EQ(video.width, 2880);
  EXPECT_EQ(video.height, 400);
  // The frame is 4:3 on the display, as the monitor's screen.
  EXPECT_EQ(video.aspectNumerator * 2880 * 3, video.aspectDenominator * 400 * 4)
      << video.aspectNumerator << ":" << video.aspectDenominator;
  EXPECT_NEAR(video.averageFrameRate, 70.086, 0.001);

  // Every frame at its machine time (Matroska counts in milliseconds).
  ASSERT_EQ(video.frameSeconds.size(), folder.frameTimesNs.size());
  for (std::size_t i = 0; i < video.frameSeconds.size(); ++i) {
    ASSERT_NEAR(video.frameSeconds[i], static_cast<double>(folder.frameTimesNs[i]) / 1e9, 0.0005)
        << "frame " << i << " (" << folder.modes[i] << ")";
  }
  EXPECT_NEAR(video.durationSeconds, folder.runSeconds, 0.002);
  EXPECT_NEAR(RunSeconds(r.err), folder.runSeconds, 1e-9);
  // The sound is the run's own, sample for sample.
  EXPECT_EQ(video.audioRateHz, 48000);
  EXPECT_EQ(video.samples, folder.samples);
}

// The limits of the H.264 levels up to 4.2 that a 1440 x 1080 stream at
// 70 frames a second could declare (Table A-1): macroblocks a second, in a
// frame, and in the decoded picture buffer.
struct LevelLimits {
  int levelIdc;
  double macroblocksPerSecond;
  int frameMacroblocks;
  int bufferMacroblocks;
};
constexpr LevelLimits kLevels[] = {
    {40, 245'760, 8'192, 32'768},
    {41, 245'760, 8'192, 32'768},
    {42, 522'240, 8'704, 34'816},
};

TEST(VideoRecording, Mp4IsHighProfileAtLevel42AtTheRefreshRateWithTheRunsFramesAndSound) {
  testsupport::ScratchDirectory scratch;
  const FolderRecording folder = RecordFolder(scratch.path());
  ASSERT_FALSE(folder.frameTimesNs.empty());
  const fs::path file = scratch.path() / "run.mp4";
  const Result r = RunIntro(std::string(kRun) + " --record " + file.string(), scratch.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(fs::exists(file.string() + ".part"));

  const videotest::DecodedVideo video = videotest::DecodeVideo(file);
  EXPECT_EQ(video.videoCodec, "h264");
  EXPECT_EQ(video.pixelFormat, "yuv420p");
  EXPECT_EQ(video.audioCodec, "aac");
  EXPECT_EQ(video.width, 1440);
  EXPECT_EQ(video.height, 1080);
  EXPECT_EQ(video.aspectNumerator, video.aspectDenominator);

  // What the stream itself declares, which players and devices go by.
  const videotest::H264Sequence sps = videotest::ReadAvcSequence(video.videoExtradata);
  EXPECT_EQ(sps.profileIdc, 100) << "High";
  EXPECT_EQ(sps.sampleAspectWidth, sps.sampleAspectHeight);
  EXPECT_TRUE(sps.timingPresent);
  EXPECT_NEAR(sps.FrameRate(), 70.086, 1e-9)
      << sps.timeScale << " / (2 x " << sps.unitsInTick << ")";
  const auto level = std::find_if(std::begin(kLevels), std::end(kLevels),
                                  [&](const LevelLimits& l) { return l.levelIdc == sps.levelIdc; });
  ASSERT_NE(level, std::end(kLevels)) << "level_idc " << sps.levelIdc;
  // ... and keeps: the frame size, the fastest run of frames, the pictures
  // it keeps for reference.
  const int macroblocks = sps.widthInMacroblocks * sps.heightInMacroblocks;
  EXPECT_EQ(macroblocks, 90 * 68);
  EXPECT_LE(macroblocks, level->frameMacroblocks);
  ASSERT_GE(sps.maxDecodedFrames, 0);
  EXPECT_LE(std::max(sps.maxReferenceFrames, sps.maxDecodedFrames) * macroblocks,
            level->bufferMacroblocks);
  double shortestFrame = 1;
  for (std::size_t i = 1; i < video.frameSeconds.size(); ++i) {
    shortestFrame = std::min(shortestFrame, video.frameSeconds[i] - video.frameSeconds[i - 1]);
  }
  EXPECT_LE(macroblocks / shortestFrame, level->macroblocksPerSecond);

  // Every frame still at its machine time, to the microsecond.
  ASSERT_EQ(video.frameSeconds.size(), folder.frameTimesNs.size());
  for (std::size_t i = 0; i < video.frameSeconds.size(); ++i) {
    ASSERT_NEAR(video.frameSeconds[i], static_cast<double>(folder.frameTimesNs[i]) / 1e9, 0.000001)
        << "frame " << i << " (" << folder.modes[i] << ")";
  }
  EXPECT_NEAR(video.durationSeconds, folder.runSeconds, 0.03);
  // AAC comes in blocks of 1024 samples.
  EXPECT_EQ(video.audioRateHz, 48000);
  EXPECT_NEAR(static_cast<double>(video.samples.size()), static_cast<double>(folder.samples.size()),
              1024);
}

// A recording that cannot be made says why, and leaves nothing that looks
// like a finished video.
TEST(VideoRecording, ATargetThatCannotBeWrittenIsRefusedAndLeavesNoFile) {
  struct Case {
    const char* what;
    std::string target;  // under the scratch folder
    int exitCode;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"an extension we do not write", "run.avi", 2, "a .mkv or a .mp4 file"},
      {"a folder that is a file", "plain-file/run.mkv", 1, "Not a directory"},
      {"a folder that does not exist", "missing/run.mp4", 1, "No such file or directory"},
      {"a file that exists", "earlier.mkv", 1, "a file of that name is already there"},
      {"no name before the extension", ".mkv", 2, "needs a name before '.mkv'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScratchDirectory scratch;
    std::ofstream(scratch.path() / "plain-file") << "a file";
    std::ofstream(scratch.path() / "earlier.mkv") << "earlier";
    const fs::path target = scratch.path() / c.target;
    const Result r = RunIntro(std::string(kRun) + " --record " + target.string(), scratch.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    if (c.target != "earlier.mkv") {
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(Slurp(target), "earlier");
    }
  }
}

// The disk fills part-way through the run: the run ends there, long before
// its own end, with exit code 1, and the partial file is removed.
TEST(VideoRecording, ADiskTooSmallForTheFileFailsTheRunAndLeavesNoFile) {
  for (const char* name : {"run.mkv", "run.mp4"}) {
    SCOPED_TRACE(name);
    testsupport::ScratchDirectory scratch;
    const fs::path disk = scratch.path() / "disk";
    fs::create_directory(disk);
    const fs::path target = disk / name;
    // The disk is gone after the run, so what it holds is counted on it.
    const std::optional<std::vector<int>> result =
        testsupport::RunOnSmallDisk(disk, "size=8k,mode=0755", [&] {
          const Result r = RunIntro("--headless --seed 1 --key-at 3 --record " + target.string(),
                                    scratch.path());
          const auto files = std::distance(fs::directory_iterator(disk), fs::directory_iterator());
          return std::vector<int>{r.exitCode, static_cast<int>(files)};
        });
    if (!result) GTEST_SKIP() << "a small tmpfs cannot be mounted here (it needs root)";
    EXPECT_EQ(*result, (std::vector<int>{1, 0})) << "the exit code, the files left on the disk";
    // Standard error went to the scratch folder, off the small disk.
    const std::string err = Slurp(scratch.path() / "stderr.txt");
    // The whole run, with its credits, would take about 16 s. The .mp4 is
    // coded up to three segments of 2 s behind the machine, so the full disk
    // may show that much later.
    const std::string ended = "headless run ended with exit code 1 after ";
    const std::size_t at = err.find(ended);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_LT(std::stod(err.substr(at + ended.size())), 12.0) << err;
    EXPECT_NE(err.find("the recording is incomplete and was removed: cannot write " +
                       target.string() + ".part: No space left on device"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("wrote " + target.string()), std::string::npos) << err;
  }
}

// A stop signal, the exit code it gives, and the container it cuts short.
struct CutShort {
  const char* signal;
  int exitCode;
  const char* target;
};

class VideoCutShort : public testing::TestWithParam<CutShort> {};

TEST_P(VideoCutShort, LeavesNoVideo) {
  testsupport::ScratchDirectory scratch;
  const fs::path target = scratch.path() / GetParam().target;
  const Result r =
      RunIntro("--headless --seed 1 --max-time 100000 --record " + target.string(), scratch.path(),
               std::string("timeout --preserve-status -s ") + GetParam().signal + " 2 ");
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
  EXPECT_EQ(r.err.find("wrote"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(StopSignals, VideoCutShort,
                         testing::Values(CutShort{"INT", 130, "run.mkv"},
                                         CutShort{"TERM", 143, "run.mp4"},
                                         CutShort{"HUP", 129, "run.mkv"},
                                         CutShort{"HUP", 129, "run.mp4"}),
                         [](const testing::TestParamInfo<CutShort>& run) {
                           return std::string(run.param.signal) + "_" +
                                  fs::path(run.param.target).extension().string().substr(1);
                         });

}  // namespace
