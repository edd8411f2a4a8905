#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

namespace hosts {

// A mono 16-bit PCM WAV file, written as the samples come; the header's sizes
// are filled in by Close().
class WavWriter {
 public:
  WavWriter(const std::filesystem::path& path, int rateHz);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void Append(std::span<const std::int16_t> samples);
  // Throws std::runtime_error when the file could not be written whole.
  void Close();
  std::uint64_t SampleCount() const { return samples_; }

 private:
  void WriteHeader();

  std::filesystem::path path_;
  std::ofstream file_;
  int rateHz_;
  std::uint64_t samples_ = 0;
  bool closed_ = false;
};

}  // namespace hosts
