// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/hosts/video/h264_sps.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace videotest {
namespace {

// Reads the bits of a NAL unit's payload, emulation prevention removed.
class BitReader {
 public:
  // Owns its bytes, so a reader can outlive the buffer they were copied from.
  explicit BitReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Takes the highest bit of each byte first and moves the position on by count. Up to 32 bits fit
  // the result; a count of 0 reads nothing and gives 0, which Unsigned relies on for its shortest
  // code.
  std::uint32_t Bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      // Checked for each bit, so a truncated set throws instead of reading past the end.
      if (position_ >= bytes_.size() * 8) throw std::runtime_error("the SPS ends too early");
      const std::uint8_t byte = bytes_[position_ / 8];
      value = value << 1 | ((byte >> (7 - position_ % 8)) & 1u);
      ++position_;
    }
    return value;
  }
  bool Flag() { return Bits(1) != 0; }
  // ue(v): an Exp-Golomb code.
  std::uint32_t Unsigned() {
    // Counts the zeros before the first 1, then reads that many more bits. For 00101 there are two
    // zeros, the 1 is consumed by the loop, and the last two bits give 1, so the result is 4 - 1 +
    // 1 = 4.
    int zeros = 0;
    while (Bits(1) == 0) {
      // More than 31 zeros would make the shift below as wide as the 32-bit type, or wider.
      if (++zeros > 31) throw std::runtime_error("a bad Exp-Golomb code in the SPS");
    }
    return (1u << zeros) - 1 + Bits(zeros);
  }
  // Maps the unsigned codes 0, 1, 2, 3, 4 to 0, 1, -1, 2, -2: odd codes are positive, even ones
  // negative or zero.
  std::int32_t Signed() {
    const std::uint32_t code = Unsigned();
    return (code & 1) ? static_cast<std::int32_t>((code + 1) / 2)
                      : -static_cast<std::int32_t>(code / 2);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Drops the 3 that an encoder inserts after two zero bytes, so 00 00 03 01 becomes 00 00 01. This
// must happen before any bits are read, as an extra byte would shift every field after it.
std::vector<std::uint8_t> WithoutEmulationPrevention(std::span<const std::uint8_t> nal) {
  std::vector<std::uint8_t> out;
  int zeros = 0;
  for (const std::uint8_t byte : nal) {
    if (zeros >= 2 && byte == 3) {
      // The count starts afresh after a dropped byte, so in 00 00 03 00 00 03 both 3s go.
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    out.push_back(byte);
  }
  return out;
}

void SkipScalingList(BitReader& bits, int size) {
  int last = 8, next = 8;
  // A next value of 0 means that no more deltas are coded for this list, so reading on would eat
  // into the following fields. A first delta of -8 gives (8 - 8 + 256) % 256 = 0 and ends the list
  // after one code.
  for (int i = 0; i < size && next != 0; ++i) {
    next = (last + bits.Signed() + 256) % 256;
    if (next != 0) last = next;
  }
}

void SkipHrd(BitReader& bits) {
  // The count is stored less one, so a coded 0 still means one entry.
  const std::uint32_t count = bits.Unsigned() + 1;
  bits.Bits(8);  // bit rate and buffer size scales
  for (std::uint32_t i = 0; i < count; ++i) {
    bits.Unsigned();
    bits.Unsigned();
    bits.Flag();
  }
  bits.Bits(20);  // four delays and lengths
}

// Fields are read in stream order, and those not kept are still consumed, since each one's
// position depends on all before it. What the stream leaves out keeps its default in the sequence.
void ReadVui(BitReader& bits, H264Sequence& sequence) {
  if (bits.Flag()) {  // aspect_ratio_info_present_flag
    constexpr int kExtendedSar = 255;
    // Table E-1 of H.264: the sample aspect ratios by number.
    constexpr int kSar[][2] = {{0, 0},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                               {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                               {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};
    const std::uint32_t idc = bits.Bits(8);
    if (idc == kExtendedSar) {
      sequence.sampleAspectWidth = static_cast<int>(bits.Bits(16));
      sequence.sampleAspectHeight = static_cast<int>(bits.Bits(16));
    } else if (idc < std::size(kSar)) {
      sequence.sampleAspectWidth = kSar[idc][0];
      sequence.sampleAspectHeight = kSar[idc][1];
    }
  }
  if (bits.Flag()) bits.Flag();  // overscan
  if (bits.Flag()) {             // video signal type
    bits.Bits(4);
    if (bits.Flag()) bits.Bits(24);  // colour description
  }
  if (bits.Flag()) {  // chroma location
    bits.Unsigned();
    bits.Unsigned();
  }
  sequence.timingPresent = bits.Flag();
  if (sequence.timingPresent) {
    sequence.unitsInTick = bits.Bits(32);
    sequence.timeScale = bits.Bits(32);
    sequence.fixedFrameRate = bits.Flag();
  }
  const bool nalHrd = bits.Flag();
  if (nalHrd) SkipHrd(bits);
  const bool vclHrd = bits.Flag();
  if (vclHrd) SkipHrd(bits);
  // This flag is present if either HRD block was, and is read once even when both were.
  if (nalHrd || vclHrd) bits.Flag();  // low delay
  bits.Flag();                        // picture structure
  if (bits.Flag()) {                  // bitstream restrictions
    bits.Flag();
    for (int i = 0; i < 5; ++i) bits.Unsigned();  // sizes, lengths, reordering
    sequence.maxDecodedFrames = static_cast<int>(bits.Unsigned());
  }
}

// Walks the parameter set from its NAL header byte to the VUI. The order of the reads is the
// format itself: leaving one out, or reading a field that is absent, would garble the rest without
// necessarily throwing.
H264Sequence ReadSequence(BitReader bits) {
  H264Sequence sequence;
  bits.Bits(8);  // NAL header
  sequence.profileIdc = static_cast<int>(bits.Bits(8));
  bits.Bits(8);  // constraint flags
  sequence.levelIdc = static_cast<int>(bits.Bits(8));
  bits.Unsigned();  // seq_parameter_set_id
  // The profiles that carry the chroma format and bit depths (7.3.2.1.1).
  constexpr int kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), sequence.profileIdc) !=
      std::end(kHighProfiles)) {
    const std::uint32_t chromaFormat = bits.Unsigned();
    // Format 3 is 4:4:4, which has an extra flag here and 12 scaling lists instead of 8 below.
    if (chromaFormat == 3) bits.Flag();
    bits.Unsigned();
    bits.Unsigned();
    bits.Flag();
    if (bits.Flag()) {  // scaling matrices
      for (int i = 0; i < (chromaFormat == 3 ? 12 : 8); ++i) {
        // The first six lists are 4x4 with 16 entries, the others 8x8 with 64. A list whose flag
        // is clear has no data to skip.
        if (bits.Flag()) SkipScalingList(bits, i < 6 ? 16 : 64);
      }
    }
  }
  bits.Unsigned();  // log2_max_frame_num_minus4
  const std::uint32_t pocType = bits.Unsigned();
  // Types 0 and 1 carry different fields; type 2 carries none, so it needs no branch.
  if (pocType == 0) {
    bits.Unsigned();
  } else if (pocType == 1) {
    bits.Flag();
    bits.Signed();
    bits.Signed();
    const std::uint32_t cycle = bits.Unsigned();
    for (std::uint32_t i = 0; i < cycle; ++i) bits.Signed();
  }
  sequence.maxReferenceFrames = static_cast<int>(bits.Unsigned());
  bits.Flag();  // gaps in frame numbers
  sequence.widthInMacroblocks = static_cast<int>(bits.Unsigned()) + 1;
  const int mapUnits = static_cast<int>(bits.Unsigned()) + 1;
  const bool framesOnly = bits.Flag();
  // Without the frames-only flag a map unit spans two macroblock rows, so 34 units make a height
  // of 68.
  sequence.heightInMacroblocks = framesOnly ? mapUnits : 2 * mapUnits;
  if (!framesOnly) bits.Flag();
  bits.Flag();        // direct 8x8 inference
  if (bits.Flag()) {  // cropping
    // The crop offsets are dropped, so the sizes stay in whole macroblocks: a cropped 1080-line
    // picture still counts 68 rows, or 1088 lines.
    for (int i = 0; i < 4; ++i) bits.Unsigned();
  }
  if (bits.Flag()) ReadVui(bits, sequence);
  return sequence;
}

}  // namespace

H264Sequence ReadAvcSequence(std::span<const std::uint8_t> avc) {
  // configurationVersion, profile, compatibility, level, length size,
  // number of SPS, then each SPS with a 16-bit length.
  if (avc.size() < 8 || avc[0] != 1) throw std::runtime_error("not an avcC configuration");
  // The low five bits hold the number of sets; the upper three are reserved.
  if ((avc[5] & 0x1F) == 0) throw std::runtime_error("the configuration holds no SPS");
  // The length is big-endian: bytes 0x00 and 0x19 mean 25, so at least 33 bytes are needed.
  const std::size_t length = static_cast<std::size_t>(avc[6]) << 8 | avc[7];
  // Must come before subspan, which does not check its range.
  if (avc.size() < 8 + length) throw std::runtime_error("the SPS runs past the configuration");
  return ReadSequence(BitReader(WithoutEmulationPrevention(avc.subspan(8, length))));
}

}  // namespace videotest
