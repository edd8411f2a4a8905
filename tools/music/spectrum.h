// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Short-time spectra of a rendered tune: the power in a band of frequencies,
// and a spectrogram picture to see the sections in.
namespace tools::music {

inline constexpr std::size_t kFrameSamples = 2048;

// Power spectra of consecutive, non-overlapping frames of `frameSamples`, a
// power of two (Hann window), each frameSamples / 2 + 1 bins, in full-scale
// units: a full-scale sine gives a total of 0.5 (its mean square).
std::vector<std::vector<double>> FramePowers(std::span<const std::int16_t> samples,
                                             std::size_t frameSamples = kFrameSamples);

// The mean square of the part of frames [first, last) between the two
// frequencies.
double BandPower(const std::vector<std::vector<double>>& frames, std::size_t first,
                 std::size_t last, double lowHz, double highHz, int rateHz);

// How noise-like one frame is between the two frequencies: the geometric mean
// of its bins there over their arithmetic mean. 1 for a flat spectrum (white
// noise), towards 0 where a few partials hold the power (a pitched tone).
double SpectralFlatness(const std::vector<double>& frame, double lowHz, double highHz, int rateHz);

// A picture of the frames: time to the right, frequency upwards on a log
// scale from 40 Hz to 12 kHz, brighter for louder; `marks` are frame
// numbers where a section starts, drawn as a tick above the picture.
void WriteSpectrogram(const std::filesystem::path& path,
                      const std::vector<std::vector<double>>& frames, int rateHz,
                      std::span<const std::size_t> marks);

double Decibels(double meanSquare);

}  // namespace tools::music
