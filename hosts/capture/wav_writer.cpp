// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/capture/wav_writer.h"

#include <stdexcept>

namespace hosts {
namespace {

// Samples start right after these bytes. The RIFF size leaves out its own tag and size field, 8
// bytes, hence the 36 in Header.
constexpr std::size_t kHeaderBytes = 44;

// The header counts the data in 32 bits: about 2^31 samples of 16 bits fit.
constexpr std::uint64_t kLargestDataBytes = 0xFFFFFFFFu - (kHeaderBytes - 8);

// Shifts put the low byte first on any host: 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<std::uint8_t>& h, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::vector<std::uint8_t>& h, std::size_t at, std::uint16_t v) {
  h[at] = static_cast<std::uint8_t>(v);
  h[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The array type accepts only four-character literals; the terminating zero is not copied.
void PutTag(std::vector<std::uint8_t>& h, std::size_t at, const char (&tag)[5]) {
  for (std::size_t i = 0; i < 4; ++i) h[at + i] = static_cast<std::uint8_t>(tag[i]);
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, int rateHz, capture::Existing existing)
    : file_(path, existing), rateHz_(rateHz) {
  // Holds the place with sizes of zero, so that samples land behind it; Close overwrites it.
  file_.Write(Header());
}

std::vector<std::uint8_t> WavWriter::Header() const {
  std::vector<std::uint8_t> h(kHeaderBytes);
  const auto dataBytes = static_cast<std::uint32_t>(samples_ * 2);
  PutTag(h, 0, "RIFF");
  // 1,000 samples are 2,000 data bytes, so this field holds 2036.
  Put32(h, 4, 36 + dataBytes);
  PutTag(h, 8, "WAVE");
  PutTag(h, 12, "fmt ");
  Put32(h, 16, 16);
  Put16(h, 20, 1);  // PCM
  Put16(h, 22, 1);  // mono
  Put32(h, 24, static_cast<std::uint32_t>(rateHz_));
  Put32(h, 28, static_cast<std::uint32_t>(rateHz_ * 2));
  Put16(h, 32, 2);
  Put16(h, 34, 16);
  PutTag(h, 36, "data");
  Put32(h, 40, dataBytes);
  return h;
}

void WavWriter::Append(std::span<const std::int16_t> samples) {
  if (!error_.empty() || closed_) return;
  // Checked before writing, so the 32-bit sizes in Header cannot wrap.
  if ((samples_ + samples.size()) * 2 > kLargestDataBytes) {
    error_ = "the audio outgrew what " + file_.path().string() + " can hold (4 GiB)";
    return;
  }
  bytes_.clear();
  for (std::int16_t s : samples) {
    bytes_.push_back(static_cast<std::uint8_t>(s & 0xFF));
    bytes_.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
  }
  try {
    file_.Write(bytes_);
  } catch (const std::exception& e) {
    error_ = e.what();
    return;
  }
  // Counted only after the whole block is written.
  samples_ += samples.size();
}

void WavWriter::Close() {
  if (closed_) return;
  closed_ = true;
  // Leaves file_ unclosed, so its destructor removes a partial file instead of naming it.
  if (!error_.empty()) throw std::runtime_error(error_);
  // Has to precede file_.Close(), which gives up the descriptor and the partial name.
  file_.WriteAt(0, Header());
  file_.Close();
}

}  // namespace hosts
