// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace videotest {

// What an H.264 sequence parameter set declares, as far as players and
// devices decide by it.
struct H264Sequence {
  int profileIdc = 0;  // 100: High
  int levelIdc = 0;    // 42: level 4.2
  int widthInMacroblocks = 0;
  int heightInMacroblocks = 0;
  int maxReferenceFrames = 0;
  int sampleAspectWidth = 0;  // 0: not given
  int sampleAspectHeight = 0;
  bool timingPresent = false;
  std::uint32_t unitsInTick = 0;
  std::uint32_t timeScale = 0;
  bool fixedFrameRate = false;
  int maxDecodedFrames = -1;  // from the bitstream restrictions; -1: not given
  // The frames a second the timing says.
  double FrameRate() const { return timeScale / (2.0 * unitsInTick); }
};

// The first sequence parameter set of an MP4's decoder configuration (avcC,
// the stream's extradata). Throws std::runtime_error on anything it cannot
// read.
H264Sequence ReadAvcSequence(std::span<const std::uint8_t> avcConfiguration);

}  // namespace videotest
