// A whole run with a fixed seed and key, frame by frame and sample by sample,
// against hashes of a run that was looked at and listened to. Any change to
// what the intro shows or plays, on purpose or not, shows up here.
#include <gtest/gtest.h>

#include <cstdio>

#include "intro_run.h"
#include "platform/devices/opl/opl2_chip.h"

namespace intro {
namespace {

// FNV-1a, 64 bits.
class Hash {
 public:
  void Add(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) value_ = (value_ ^ b) * 0x100000001B3ull;
  }
  void Add(std::uint64_t word) {
    for (int i = 0; i < 8; ++i) Add(std::span<const std::uint8_t>{reinterpret_cast<std::uint8_t*>(&word) + i, 1});
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325ull;
};

struct Recorder : platform::AudioSink {
  Hash audio;
  std::uint64_t samples = 0;
  void OnAudio(std::span<const std::int16_t> s, platform::Nanos) override {
    audio.Add({reinterpret_cast<const std::uint8_t*>(s.data()), s.size_bytes()});
    samples += s.size();
  }
};

// The run these describe: seed 1, Space at 8 s, audio at 48 kHz.
constexpr std::uint64_t kFrames = 1274;
constexpr std::uint64_t kFrameHash = 0xA15C38FE15941C88;
constexpr std::uint64_t kSamples = 873379;
constexpr std::uint64_t kAudioHash = 0x525846D2C604A2D8;

TEST(GoldenRun, FramesAndAudioMatchTheRecordedRun) {
  testsupport::ScratchDirectory dir;
  testing::IntroRun run(dir.path(), 1);
  Hash frames;
  std::uint64_t frameCount = 0;
  run.KeepFrames([&](const platform::VideoFrame& f) {
    frames.Add(static_cast<std::uint64_t>(f.time));
    frames.Add(static_cast<std::uint64_t>(f.mode));
    frames.Add(f.dac);
    frames.Add(f.pixels);
    frames.Add(f.cells);
    frames.Add(static_cast<std::uint64_t>(f.presetRowScan) << 32 | f.cursorStart << 24 |
               f.cursorEnd << 16 | static_cast<std::uint64_t>(f.cursorRow * 80 + f.cursorColumn));
    ++frameCount;
    return false;
  });
  platform::opl::Opl2Chip chip(48000);
  Recorder recorder;
  run.machine().AttachChip(&chip);
  run.machine().AttachAudioSink(&recorder, 20 * platform::kNanosPerMillisecond);
  run.KeyAt(8);
  ASSERT_EQ(run.Run(), 0);
  run.machine().FlushAudio();

  char actual[200];
  std::snprintf(actual, sizeof actual,
                "kFrames = %llu, kFrameHash = 0x%016llX, kSamples = %llu, kAudioHash = 0x%016llX",
                static_cast<unsigned long long>(frameCount),
                static_cast<unsigned long long>(frames.value()),
                static_cast<unsigned long long>(recorder.samples),
                static_cast<unsigned long long>(recorder.audio.value()));
  const bool same = frameCount == kFrames && frames.value() == kFrameHash &&
                    recorder.samples == kSamples && recorder.audio.value() == kAudioHash;
  EXPECT_TRUE(same) << "this run gave " << actual
                    << "\nIf the change is meant, record a run (intro --headless --seed 1 --key-at 8 "
                       "--record DIR), look at it and listen to it, then put these values here.";
}

}  // namespace
}  // namespace intro
