// SPDX-License-Identifier: GPL-2.0-or-later
// A whole run with a fixed seed and key, frame by frame and sample by sample,
// against hashes of a run that was looked at and listened to. Any change to
// what the intro shows or plays, on purpose or not, shows up here, with the
// phase it shows up in and the first frame that differs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "hosts/render/picture_hash.h"
#include "intro_run.h"
#include "platform/devices/opl/opl2_chip.h"

namespace intro {
namespace {

using Hash = hosts::render::Fnv1a;

// The samples' bytes as they lie in memory, low first.
void AddSamples(Hash& hash, std::span<const std::int16_t> samples) {
  hash.Add({reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()});
}

void AddFrame(Hash& hash, const platform::VideoFrame& f) {
  hash.Add(static_cast<std::uint64_t>(f.time));
  hash.Add(static_cast<std::uint64_t>(f.mode));
  hash.Add(f.dac);
  hash.Add(f.pixels);
  hash.Add(f.cells);
  hash.Add(static_cast<std::uint64_t>(f.presetRowScan) << 32 | f.cursorStart << 24 |
           f.cursorEnd << 16 | static_cast<std::uint64_t>(f.cursorRow * 80 + f.cursorColumn));
  // The lines drawn before a change in the frame, when there was one.
  for (const platform::ScanBand& band : f.bands) {
    hash.Add(static_cast<std::uint64_t>(band.endLine) << 32 |
             static_cast<std::uint32_t>(band.firstRow));
    hash.Add(band.dac);
    hash.Add(band.rows);
    hash.Add(static_cast<std::uint64_t>(band.cursorStart) << 24 | band.cursorEnd << 16 |
             static_cast<std::uint64_t>(band.cursorRow * 80 + band.cursorColumn));
  }
}

constexpr std::int64_t kRate = 48000;

struct Recorder : platform::AudioSink {
  std::vector<std::int16_t> samples;
  void OnAudio(std::span<const std::int16_t> s, platform::Nanos until) override {
    samples.insert(samples.end(), s.begin(), s.end());
    // The phases are split by this count, so it must be the chip's.
    EXPECT_EQ(samples.size(), SamplesBy(until));
  }
  // The chip hands over the samples of machine time up to `t`, rounded down.
  static std::size_t SamplesBy(platform::Nanos t) {
    return static_cast<std::size_t>(platform::ScaleExact(t, kRate, platform::kNanosPerSecond));
  }
};

// The run these describe: seed 1, Space at 8 s, audio at 48 kHz.
constexpr std::uint64_t kFrames = 1274;
constexpr std::uint64_t kFrameHash = 0x289930F015ED7ADA;
constexpr std::uint64_t kSamples = 873379;
constexpr std::uint64_t kAudioHash = 0x81D835222C9A4C22;

// The same run in its phases: the banner (the text frames before the first
// mode 13h frame), the effect (the mode 13h frames) and the credits (the text
// frames after them). Each frame carries the sound played since the frame
// before it, so a phase's sound ends at the time of its last frame; the
// credits' sound runs on to the end of the program.
struct Phase {
  const char* name;
  std::uint64_t frames;
  std::uint64_t frameHash;
  std::uint64_t samples;
  std::uint64_t audioHash;
};
constexpr std::array<Phase, 3> kPhases = {{
    {"banner", 195, 0x88110A2C7A28DAC3, 133474, 0x1CCCC75474031AF5},
    {"effect", 609, 0x42ABE00F92713EBE, 417164, 0xDCB4E7E5DE5075A7},
    {"credits", 470, 0xE7A4F16EAFC86117, 322741, 0x403C576D4F3C5434},
}};

// One hash a frame, one line each, to find the first frame that differs. The
// test rewrites it from the current run when INTRO_GOLDEN_WRITE names a file;
// from the top of the tree:
//   INTRO_GOLDEN_WRITE=tests/intro/golden_frames.txt build/debug/tests/intro/intro_tests
constexpr const char* kFramesFile = INTRO_GOLDEN_FRAMES;

struct SeenFrame {
  std::uint64_t hash;
  platform::Nanos time;
  std::size_t phase;
};

std::string Hex(std::uint64_t value) {
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
  return text;
}

TEST(GoldenRun, FramesAndAudioMatchTheRecordedRun) {
  testsupport::ScratchDirectory dir;
  testing::IntroRun run(dir.path(), 1);
  Hash frames;
  struct PhaseFrames {
    Hash hash;
    std::uint64_t count = 0;
  };
  std::array<PhaseFrames, kPhases.size()> phaseFrames;
  std::vector<SeenFrame> seen;
  std::vector<platform::Nanos> phaseEnds;  // the time of the last frame of each phase left
  run.KeepFrames([&](const platform::VideoFrame& f) {
    std::size_t phase = seen.empty() ? 0 : seen.back().phase;
    const bool graphics = f.mode == platform::VideoMode::kGraphics320x200;
    if ((phase == 0 && graphics) || (phase == 1 && !graphics)) {
      phaseEnds.push_back(seen.back().time);
      ++phase;
    }
    Hash own;
    AddFrame(own, f);
    AddFrame(frames, f);
    AddFrame(phaseFrames[phase].hash, f);
    ++phaseFrames[phase].count;
    seen.push_back({own.value(), f.time, phase});
    return false;
  });
  platform::opl::Opl2Chip chip;
  Recorder recorder;
  run.machine().AttachChip(&chip);
  run.machine().AttachAudioSink(&recorder, kRate, 20 * platform::kNanosPerMillisecond);
  run.KeyAt(8);
  ASSERT_EQ(run.Run(), 0);
  run.machine().FlushAudio();

  const std::span<const std::int16_t> samples = recorder.samples;
  Hash audio;
  AddSamples(audio, samples);
  char actual[200];
  std::snprintf(actual, sizeof actual,
                "kFrames = %llu, kFrameHash = 0x%016llX, kSamples = %llu, kAudioHash = 0x%016llX",
                static_cast<unsigned long long>(seen.size()),
                static_cast<unsigned long long>(frames.value()),
                static_cast<unsigned long long>(samples.size()),
                static_cast<unsigned long long>(audio.value()));
  const bool same = seen.size() == kFrames && frames.value() == kFrameHash &&
                    samples.size() == kSamples && audio.value() == kAudioHash;
  EXPECT_TRUE(same)
      << "this run gave " << actual
      << "\nIf the change is meant, record a run (intro --headless --seed 1 --key-at 8 "
         "--record DIR), look at it and listen to it, then put these values here,"
         "\nwith those of the phases and the frames' file.";

  std::size_t sampleStart = 0;
  for (std::size_t p = 0; p < kPhases.size(); ++p) {
    const std::size_t sampleEnd =
        p < phaseEnds.size() ? Recorder::SamplesBy(phaseEnds[p]) : samples.size();
    Hash phaseAudio;
    AddSamples(phaseAudio, samples.subspan(sampleStart, sampleEnd - sampleStart));
    const Phase got{kPhases[p].name, phaseFrames[p].count, phaseFrames[p].hash.value(),
                    sampleEnd - sampleStart, phaseAudio.value()};
    const Phase& want = kPhases[p];
    EXPECT_TRUE(got.frames == want.frames && got.frameHash == want.frameHash &&
                got.samples == want.samples && got.audioHash == want.audioHash)
        << "the " << want.name << " phase differs; this run gave {\"" << got.name << "\", "
        << got.frames << ", " << Hex(got.frameHash) << ", " << got.samples << ", "
        << Hex(got.audioHash) << "}";
    sampleStart = sampleEnd;
  }

  if (const char* path = std::getenv("INTRO_GOLDEN_WRITE")) {
    std::ofstream out(path);
    for (const SeenFrame& s : seen) out << Hex(s.hash).substr(2) << '\n';
    ASSERT_TRUE(out.flush()) << "cannot write " << path;
  }
  std::ifstream in(kFramesFile);
  ASSERT_TRUE(in) << "cannot read " << kFramesFile;
  std::vector<std::uint64_t> recorded;
  for (std::string line; std::getline(in, line);) {
    recorded.push_back(std::stoull(line, nullptr, 16));
  }
  std::size_t first = 0;
  while (first < seen.size() && first < recorded.size() && seen[first].hash == recorded[first]) {
    ++first;
  }
  if (first < seen.size()) {
    ADD_FAILURE() << "frame " << first << " (line " << first + 1 << " of " << kFramesFile
                  << ", in the " << kPhases[seen[first].phase].name << ", at " << seen[first].time
                  << " ns) is the first that differs";
  } else if (first < recorded.size()) {
    ADD_FAILURE() << "the run ended after " << seen.size() << " frames, " << kFramesFile << " has "
                  << recorded.size();
  }
}

}  // namespace
}  // namespace intro
