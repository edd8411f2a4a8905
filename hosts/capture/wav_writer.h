// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "hosts/capture/output_file.h"

namespace hosts {

// A mono 16-bit PCM WAV file, written as the samples come under its partial
// name; Close() fills in the header's sizes and gives it its name. One never
// closed (a failure, a stop) leaves nothing. A recording's file by default:
// made new, never over a file or through a link (the constructor throws
// std::runtime_error then).
class WavWriter {
 public:
  WavWriter(const std::filesystem::path& path, int rateHz,
            capture::Existing existing = capture::Existing::kRefuse);
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // A failed write is kept for Close() to report; the samples after it are
  // dropped.
  void Append(std::span<const std::int16_t> samples);
  // Throws std::runtime_error when the file could not be written whole.
  void Close();
  std::uint64_t SampleCount() const { return samples_; }

 private:
  std::vector<std::uint8_t> Header() const;

  capture::OutputFile file_;
  int rateHz_;
  std::uint64_t samples_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::string error_;
  bool closed_ = false;
};

}  // namespace hosts
