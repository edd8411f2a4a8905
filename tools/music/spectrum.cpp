// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/music/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "hosts/capture/indexed_png.h"

namespace tools::music {
namespace {

using Complex = std::complex<double>;

// In place, radix 2: every frame length is a power of two.
void Fft(std::vector<Complex>& x) {
  const std::size_t n = x.size();
  // Puts the samples in bit-reversed order, as the passes below expect. j counts like i but
  // carries from the top bit down: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping when i < j
  // moves each pair once; a second swap would undo it.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // Each pass joins pairs of half-length transforms into one of double the length, until one spans
  // the frame. The result is not scaled; FramePowers divides that out.
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const Complex step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
    for (std::size_t start = 0; start < n; start += length) {
      Complex w = 1;
      for (std::size_t k = 0; k < length / 2; ++k) {
        // Both inputs are read before either is overwritten, since the sum and difference go back
        // into the same two places.
        const Complex a = x[start + k];
        const Complex b = x[start + k + length / 2] * w;
        x[start + k] = a + b;
        x[start + k + length / 2] = a - b;
        w *= step;
      }
    }
  }
}

constexpr int kPictureHeight = 240;
// About a sixth of a second a column: the sections stay in one glance.
constexpr std::size_t kFramesPerColumn = 4;
// A strip above the picture for the section marks.
constexpr int kMarkRows = 6;
constexpr double kLowestHz = 40;
constexpr double kHighestHz = 12'000;
// The levels drawn as black and as full heat; anything outside is clamped to them. At -60 dB a
// pixel is halfway up.
constexpr double kFloorDb = -95;
constexpr double kTopDb = -25;

// Far below the quietest sample step: a bin of digital silence.
constexpr double kSilentPower = 1e-20;

struct BinRange {
  std::size_t low;
  std::size_t high;  // inclusive; below `low` when no bin lies in the band
};

// The bins of a frame of `bins` bins whose centres lie between the two
// frequencies.
BinRange BinsBetween(std::size_t bins, double lowHz, double highHz, int rateHz) {
  // A frame of N samples has N / 2 + 1 bins, so 2 * (bins - 1) gets N back. 1025 bins at 44100 Hz
  // lie about 21.5 Hz apart.
  const double binHz = static_cast<double>(rateHz) / static_cast<double>(2 * (bins - 1));
  // Rounding inwards keeps bins whose centres are in the band. With that spacing, 100 to 105 Hz
  // gives low 5 and high 4, an empty range.
  const auto low = static_cast<std::size_t>(std::ceil(lowHz / binHz));
  const auto high = std::min(static_cast<std::size_t>(std::floor(highHz / binHz)), bins - 1);
  return {low, high};
}

}  // namespace

// The floor keeps log10 away from zero, so silence reads as -200 dB. A mean square of 1 is 0 dB.
double Decibels(double meanSquare) { return 10 * std::log10(std::max(meanSquare, kSilentPower)); }

std::vector<std::vector<double>> FramePowers(std::span<const std::int16_t> samples,
                                             std::size_t frameSamples) {
  std::vector<double> window(frameSamples);
  double windowSquares = 0;
  for (std::size_t i = 0; i < frameSamples; ++i) {
    // A Hann window, which fades both ends of the frame to lessen leakage between bins. Its
    // squares are summed to take its energy out of the powers.
    window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                     static_cast<double>(frameSamples));
    windowSquares += window[i] * window[i];
  }
  std::vector<std::vector<double>> frames;
  std::vector<Complex> x(frameSamples);
  // Frames follow one another without overlap. Samples left over at the end are dropped, and input
  // shorter than a frame gives no frames.
  for (std::size_t start = 0; start + frameSamples <= samples.size(); start += frameSamples) {
    for (std::size_t i = 0; i < frameSamples; ++i) {
      x[i] = window[i] * samples[start + i] / 32768.0;
    }
    Fft(x);
    // Scaled so that the bins add up to the frame's mean square (Parseval
    // with the window's own energy taken out), the two halves folded.
    std::vector<double> power(frameSamples / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k) {
      // The first and last bins have no mirror image in the upper half of the transform, so they
      // are not doubled.
      const double folded = (k == 0 || k == frameSamples / 2) ? 1 : 2;
      power[k] = folded * std::norm(x[k]) / (windowSquares * static_cast<double>(frameSamples));
    }
    frames.push_back(std::move(power));
  }
  return frames;
}

double BandPower(const std::vector<std::vector<double>>& frames, std::size_t first,
                 std::size_t last, double lowHz, double highHz, int rateHz) {
  // last is exclusive and is cut to the frames there are; an empty stretch gives 0 rather than a
  // division by zero.
  last = std::min(last, frames.size());
  if (first >= last) return 0;
  // The range is worked out once, from the first frame, so the frames must share one size.
  const BinRange bins = BinsBetween(frames[first].size(), lowHz, highHz, rateHz);
  double sum = 0;
  for (std::size_t f = first; f < last; ++f) {
    for (std::size_t k = bins.low; k <= bins.high; ++k) sum += frames[f][k];
  }
  // The mean over the frames of the power summed across the band; a band with no bins gives 0.
  return sum / static_cast<double>(last - first);
}

// The geometric mean of the band's powers over their arithmetic mean: 1 when the bins are equal,
// near 0 when one tone stands out. Powers of 1 and 4 give 2 / 2.5 = 0.8.
double SpectralFlatness(const std::vector<double>& frame, double lowHz, double highHz, int rateHz) {
  const BinRange bins = BinsBetween(frame.size(), lowHz, highHz, rateHz);
  if (bins.low > bins.high) return 0;
  double sum = 0;
  double logSum = 0;
  for (std::size_t k = bins.low; k <= bins.high; ++k) {
    sum += frame[k];
    logSum += std::log(std::max(frame[k], kSilentPower));
  }
  const auto count = static_cast<double>(bins.high - bins.low + 1);
  // Silence has no shape to measure, and dividing by its mean could divide by zero.
  if (sum / count <= kSilentPower) return 0;
  return std::exp(logSum / count) / (sum / count);
}

void WriteSpectrogram(const std::filesystem::path& path,
                      const std::vector<std::vector<double>>& frames, int rateHz,
                      std::span<const std::size_t> marks) {
  // Frames that don't fill a last column are left out: 10 frames make 2 columns.
  const std::size_t columns = frames.size() / kFramesPerColumn;
  const int width = static_cast<int>(columns);
  const int height = kPictureHeight + kMarkRows;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 0);
  // The spacing assumes frames of kFrameSamples, so the powers passed in must have been made with
  // that length.
  const double binHz = static_cast<double>(rateHz) / kFrameSamples;
  std::vector<double> power(kFrameSamples / 2 + 1);
  for (int x = 0; x < width; ++x) {
    std::fill(power.begin(), power.end(), 0.0);
    for (std::size_t f = 0; f < kFramesPerColumn; ++f) {
      const std::vector<double>& frame = frames[static_cast<std::size_t>(x) * kFramesPerColumn + f];
      for (std::size_t k = 0; k < power.size(); ++k) power[k] += frame[k] / kFramesPerColumn;
    }
    for (int y = 0; y < kPictureHeight; ++y) {
      // Each picture row covers its own slice of the log scale; the bins in
      // it are added, so a row shows the power in its slice.
      const double rowLow =
          kLowestHz * std::pow(kHighestHz / kLowestHz, y / double(kPictureHeight));
      const double rowHigh =
          kLowestHz * std::pow(kHighestHz / kLowestHz, (y + 1) / double(kPictureHeight));
      auto k = static_cast<std::size_t>(std::floor(rowLow / binHz));
      // Low rows are narrower than a bin, so each takes at least one; neighbouring rows may then
      // show the same bin instead of black gaps.
      const auto kEnd = std::max(k + 1, static_cast<std::size_t>(std::floor(rowHigh / binHz)));
      double sum = 0;
      for (; k < kEnd && k < power.size(); ++k) sum += power[k];
      const double level = std::clamp((Decibels(sum) - kFloorDb) / (kTopDb - kFloorDb), 0.0, 1.0);
      // Row 0 is the top of the image, so the lowest frequencies go to the bottom and the mark
      // strip stays free.
      const auto row = static_cast<std::size_t>(height - 1 - y);
      pixels[row * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(std::lround(level * 254));
    }
  }
  for (const std::size_t mark : marks) {
    // Marks count frames, so frame 10 lands in column 2. Those beyond the last column are skipped,
    // and one black row stays between mark and picture.
    const std::size_t column = mark / kFramesPerColumn;
    for (int y = 0; y < kMarkRows - 1 && column < columns; ++y) {
      pixels[static_cast<std::size_t>(y * width) + column] = 255;
    }
  }
  // Black through blue, red and yellow to white: loudness reads as heat.
  std::vector<std::uint8_t> palette(256 * 3);
  // Rises in a straight line from 0 at from to 255 at to, and is flat outside.
  const auto ramp = [](double v, double from, double to) {
    return static_cast<std::uint8_t>(
        std::lround(255 * std::clamp((v - from) / (to - from), 0.0, 1.0)));
  };
  for (int i = 0; i < 255; ++i) {
    const double v = i / 254.0;
    const auto at = static_cast<std::size_t>(i * 3);
    palette[at] = ramp(v, 0.3, 0.6);
    palette[at + 1] = ramp(v, 0.6, 0.85);
    // Blue climbs first, fades from 0.45 to 0.6 as red takes over, and returns above 0.85 to turn
    // yellow into white.
    palette[at + 2] = std::max(
        ramp(v, 0.85, 1.0),
        static_cast<std::uint8_t>(v < 0.45 ? ramp(v, 0.0, 0.25) : ramp(0.6 - v, 0.0, 0.15)));
  }
  palette[255 * 3] = palette[255 * 3 + 1] = palette[255 * 3 + 2] = 255;
  hosts::capture::WriteIndexedPng(path, width, height, pixels, palette);
}

}  // namespace tools::music
