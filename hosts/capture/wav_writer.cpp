#include "hosts/capture/wav_writer.h"

#include <array>
#include <stdexcept>

namespace hosts {
namespace {

void Put32(std::array<char, 44>& h, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}
void Put16(std::array<char, 44>& h, std::size_t at, std::uint16_t v) {
  h[at] = static_cast<char>(v);
  h[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, int rateHz)
    : path_(path), file_(path, std::ios::binary | std::ios::trunc), rateHz_(rateHz) {
  if (!file_) throw std::runtime_error("cannot write " + path.string());
  WriteHeader();
}

WavWriter::~WavWriter() {
  if (!closed_) {
    try {
      Close();
    } catch (const std::exception&) {
      // The owner reports failures through Close(); a destructor cannot.
    }
  }
}

void WavWriter::WriteHeader() {
  std::array<char, 44> h{};
  const auto dataBytes = static_cast<std::uint32_t>(samples_ * 2);
  h[0] = 'R', h[1] = 'I', h[2] = 'F', h[3] = 'F';
  Put32(h, 4, 36 + dataBytes);
  h[8] = 'W', h[9] = 'A', h[10] = 'V', h[11] = 'E';
  h[12] = 'f', h[13] = 'm', h[14] = 't', h[15] = ' ';
  Put32(h, 16, 16);
  Put16(h, 20, 1);  // PCM
  Put16(h, 22, 1);  // mono
  Put32(h, 24, static_cast<std::uint32_t>(rateHz_));
  Put32(h, 28, static_cast<std::uint32_t>(rateHz_ * 2));
  Put16(h, 32, 2);
  Put16(h, 34, 16);
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  Put32(h, 40, dataBytes);
  file_.seekp(0);
  file_.write(h.data(), h.size());
  file_.seekp(0, std::ios::end);
}

void WavWriter::Append(std::span<const std::int16_t> samples) {
  for (std::int16_t s : samples) {
    const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
    file_.write(bytes, 2);
  }
  samples_ += samples.size();
}

void WavWriter::Close() {
  closed_ = true;
  WriteHeader();
  file_.close();
  if (!file_) throw std::runtime_error("writing " + path_.string() + " failed");
}

}  // namespace hosts
