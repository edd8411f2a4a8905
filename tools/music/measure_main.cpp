// SPDX-License-Identifier: GPL-2.0-or-later
// music_measure: renders the score's module through our player and chip and
// prints what the arrangement is judged by: loudness over time, the lead's
// margin over the other voices where the ear looks for it, clipping and DC,
// whether each section's highs are pitched or noise, and the waveforms and
// effects the tune uses.
//
//   music_measure SCORE.txt [--spectrogram OUT.png]

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/music/hsc_module.h"
#include "tools/music/module_render.h"
#include "tools/music/score.h"
#include "tools/music/spectrum.h"
#include "tools/music/timbre.h"

namespace {

using namespace tools::music;

// Measures a score by building its module, playing it, and printing tables about the sound. main
// renders the whole tune once and then each channel alone; since the solos keep the tune's timing,
// window w means the same two seconds in every render. Windows are assigned to sections by way of
// the order entry in play at their middle, that entry's pattern, and the pattern's section.
// Channel 0 is treated as the lead. The tables share the number format of std::cout, so the order
// of the print calls matters.
constexpr int kLimitSeconds = 600;
constexpr std::size_t kWindowSamples = 2 * kMeasureRateHz;  // the 2-second RMS
constexpr double kBandLowHz = 1000;
constexpr double kBandHighHz = 4000;
// The lead plays in a window when its band level there is above this: below
// it only the tail of a note or the first of a phrase is in the window.
constexpr double kPlayingDb = -45;

int Usage() {
  std::cerr << "usage: music_measure SCORE.txt [--spectrogram OUT.png]\n";
  return 2;
}

// The two vectors run in parallel: index w is the window that starts at second 2 * w.
struct Windows {
  std::vector<double> rmsDb;
  std::vector<int> entry;  // the order entry at each window's middle
};

Windows TwoSecondWindows(const Render& render) {
  Windows windows;
  // Only full windows are taken; a tail shorter than two seconds is left out, so that a partial
  // window does not distort the range.
  for (std::size_t start = 0; start + kWindowSamples <= render.samples.size();
       start += kWindowSamples) {
    double sum = 0;
    for (std::size_t i = start; i < start + kWindowSamples; ++i) {
      // Scales full 16-bit range to 1.0, so that levels come out relative to full scale.
      const double s = render.samples[i] / 32768.0;
      sum += s * s;
    }
    // Decibels is given a mean square, which is already a power, so no square root is taken.
    windows.rmsDb.push_back(Decibels(sum / kWindowSamples));
    // Turns a sample position into a step index. Window 0 has its middle at sample 48000, and
    // 48000 / 960 is step 50.
    windows.entry.push_back(
        render.entryAtStep[(start + kWindowSamples / 2) / Render::kStepSamples]);
  }
  return windows;
}

void PrintLevels(const Score& score, const Render& render, const Windows& windows) {
  const auto [low, high] = std::minmax_element(render.samples.begin(), render.samples.end());
  // Counts samples at either limit of the 16-bit range, where a clipped wave comes to rest.
  const auto clipped = std::count_if(render.samples.begin(), render.samples.end(),
                                     [](std::int16_t s) { return s >= 32767 || s <= -32768; });
  double sum = 0;
  for (const std::int16_t s : render.samples) sum += s;
  // The mean of the raw samples, in sample units. It is printed as it is and, squared against full
  // scale, as a level.
  const double dc = sum / static_cast<double>(render.samples.size());
  std::cout << std::fixed << std::setprecision(1);
  std::cout << "length " << static_cast<double>(render.samples.size()) / kMeasureRateHz
            << " s; peak " << *low << " / " << *high << ", clipped samples " << clipped
            << "; DC offset " << std::setprecision(2) << dc << " (" << std::setprecision(1)
            << Decibels(dc * dc / (32768.0 * 32768.0)) << " dBFS)\n";

  std::cout << "\n2-second RMS, dBFS:\n";
  for (std::size_t w = 0; w < windows.rmsDb.size(); ++w) {
    std::cout << std::setw(4) << w * 2 << "s " << std::setw(6) << windows.rmsDb[w]
              << (w % 8 == 7 ? "\n" : "  ");
  }
  const auto [quiet, loud] = std::minmax_element(windows.rmsDb.begin(), windows.rmsDb.end());
  std::cout << "\nrange " << *quiet << " to " << *loud << " dBFS (" << *loud - *quiet << " dB)\n";

  std::map<std::string, std::vector<double>> bySection;
  for (std::size_t w = 0; w < windows.rmsDb.size(); ++w) {
    // The entry found by the player also indexes score.order, because BuildModule writes the
    // score's order from slot 0 on without gaps.
    const int pattern = score.order[static_cast<std::size_t>(windows.entry[w])];
    bySection[SectionOf(score.patterns[static_cast<std::size_t>(pattern)])].push_back(
        windows.rmsDb[w]);
  }
  std::cout << "by section (min / mean / max):\n";
  for (const auto& [section, levels] : bySection) {
    double mean = 0;
    // Averages the decibel figures themselves, unlike the section table in PrintLeadMargin.
    // Windows of -10 and -20 give -15 here, where averaging power would give about -12.6.
    for (const double l : levels) mean += l / static_cast<double>(levels.size());
    std::cout << "  " << std::left << std::setw(11) << section << std::right << std::setw(6)
              << *std::min_element(levels.begin(), levels.end()) << std::setw(7) << mean
              << std::setw(7) << *std::max_element(levels.begin(), levels.end()) << '\n';
  }
  // Both sections must be present: operator[] would otherwise add an empty list, which has no
  // smallest or largest element to read.
  if (bySection.contains("break") && bySection.contains("chorus")) {
    const auto& breaks = bySection["break"];
    const auto& choruses = bySection["chorus"];
    // The worst case of the comparison: quietest chorus minus loudest break. Above 0, every chorus
    // window is louder than every break window; with -12 and -15 it prints 3.
    std::cout << "chorus against break: quietest chorus window "
              << *std::min_element(choruses.begin(), choruses.end()) -
                     *std::max_element(breaks.begin(), breaks.end())
              << " dB above the loudest break window\n";
  }
}

using Solos = std::array<Render, kChannelCount>;

// Each voice alone, in the time of the whole.
Solos RenderSolos(std::span<const std::uint8_t> module) {
  Solos solos;
  for (int c = 0; c < kChannelCount; ++c) {
    // Stored by channel number, which is how the tables below pick out a voice.
    solos[static_cast<std::size_t>(c)] = RenderFirstPass(Solo(module, c), kLimitSeconds);
  }
  return solos;
}

std::string VoiceName(const Score& score, int channel) {
  for (const Instrument& i : score.instruments) {
    // A channel is named after the instrument that has its number. Instruments set later in the
    // tune do not change the column heading.
    if (i.number == channel) return i.name;
  }
  return "?";
}

// Works in three passes: the band level of each voice in each window, then the table with the
// lead's margin per window, then the means per section. The later passes read only bandDb, so the
// spectra are computed once per voice.
void PrintLeadMargin(const Score& score, const Solos& solos, const Render& whole,
                     const std::vector<int>& entries) {
  // Per voice, per 2-second window: the power in the band.
  std::array<std::vector<double>, kChannelCount> bandDb;
  const std::size_t framesPerWindow = kWindowSamples / kFrameSamples;
  // The same count that TwoSecondWindows arrives at for this render, so entries has an element for
  // each w.
  const std::size_t windows = whole.samples.size() / kWindowSamples;
  for (int c = 0; c < kChannelCount; ++c) {
    const auto frames = FramePowers(solos[static_cast<std::size_t>(c)].samples);
    for (std::size_t w = 0; w < windows; ++w) {
      // Windows of whole frames: the few samples over are left out.
      const std::size_t first = w * kWindowSamples / kFrameSamples;
      bandDb[static_cast<std::size_t>(c)].push_back(Decibels(BandPower(
          frames, first, first + framesPerWindow, kBandLowHz, kBandHighHz, kMeasureRateHz)));
    }
  }
  const auto name = [&score](int channel) { return VoiceName(score, channel); };
  std::cout << "\n1-4 kHz band, dBFS, per voice and 2-second window:\n   t ";
  for (int c = 0; c < kChannelCount; ++c) std::cout << std::setw(8) << name(c);
  std::cout << "  lead margin\n";
  // Larger than any real margin, so the first window in which the lead plays replaces it.
  double worst = 1e9;
  std::size_t worstWindow = 0;
  int worstVoice = 0;
  for (std::size_t w = 0; w < windows; ++w) {
    std::cout << std::setw(4) << w * 2 << ' ';
    double loudestOther = -1e9;
    int loudestVoice = 0;
    for (int c = 0; c < kChannelCount; ++c) {
      const double db = bandDb[static_cast<std::size_t>(c)][w];
      // The floor of -99 is for display, to keep the columns in line; the comparison below uses
      // the unclamped level.
      std::cout << std::setw(8) << std::max(db, -99.0);
      // Leaves out channel 0, or the lead would be compared with itself.
      if (c != 0 && db > loudestOther) {
        loudestOther = db;
        loudestVoice = c;
      }
    }
    const double lead = bandDb[0][w];
    // Windows where the lead is silent or fading are kept out of the worst case, since a low
    // margin there says nothing about the balance.
    if (lead > kPlayingDb) {
      // A lead at -20 with the loudest other voice at -26 has a margin of 6 dB; a negative margin
      // means that voice covers the lead.
      const double margin = lead - loudestOther;
      std::cout << std::setw(7) << margin << " over " << name(loudestVoice);
      if (margin < worst) {
        worst = margin;
        worstWindow = w;
        worstVoice = loudestVoice;
      }
    } else {
      std::cout << "      (lead not playing)";
    }
    std::cout << '\n';
  }
  std::cout << "lead margin where it plays: at least " << worst << " dB (at " << worstWindow * 2
            << " s, over " << name(worstVoice) << ")\n";

  // Power, not decibels, is averaged: a section's level is what it holds.
  std::map<std::string, std::array<double, kChannelCount>> sums;
  std::map<std::string, int> counts;
  for (std::size_t w = 0; w < windows; ++w) {
    const int pattern = score.order[static_cast<std::size_t>(entries[w])];
    const std::string section = SectionOf(score.patterns[static_cast<std::size_t>(pattern)]);
    ++counts[section];
    for (int c = 0; c < kChannelCount; ++c) {
      // Turns decibels back into power before adding. A section's array starts at zeros, because
      // operator[] value-initialises it on first use.
      sums[section][static_cast<std::size_t>(c)] +=
          std::pow(10.0, bandDb[static_cast<std::size_t>(c)][w] / 10);
    }
  }
  std::cout << "by section, mean 1-4 kHz level:\n            ";
  for (int c = 0; c < kChannelCount; ++c) std::cout << std::setw(8) << name(c);
  std::cout << '\n';
  for (const auto& [section, sum] : sums) {
    std::cout << "  " << std::left << std::setw(10) << section << std::right;
    for (const double power : sum) {
      // Windows of -20 and -30 average to a power of 0.0055, which prints as -22.6.
      std::cout << std::setw(8) << std::max(Decibels(power / counts[section]), -99.0);
    }
    std::cout << '\n';
  }
}

// A voice whose highs are this quiet in a section has no timbre there to
// speak of.
constexpr double kHighsHeardDb = -70;

void PrintTimbre(const Score& score, const Solos& solos, const Render& whole) {
  const std::vector<std::string> sections = SectionsOfEntries(score);
  std::cout << "\nby section, the highs: 4-15 kHz flatness (0 pitched, about 0.56 white noise) of "
               "the whole and of each voice alone, and the whole's 16-17 kHz level, dBFS:\n"
               "            whole  16.5k";
  for (int c = 0; c < kChannelCount; ++c) std::cout << std::setw(8) << VoiceName(score, c);
  std::cout << '\n';
  std::array<std::vector<SectionTimbre>, kChannelCount> voices;
  for (int c = 0; c < kChannelCount; ++c) {
    // The solos and the whole are measured against the same section list, since the rows below
    // read voice[t] beside timbres[t] and need t to mean one section in both.
    voices[static_cast<std::size_t>(c)] =
        MeasureTimbre(solos[static_cast<std::size_t>(c)], sections);
  }
  const std::vector<SectionTimbre> timbres = MeasureTimbre(whole, sections);
  for (std::size_t t = 0; t < timbres.size(); ++t) {
    // Flatness is shown with three decimals and levels with one. Precision stays set on the
    // stream, so it is switched around each level and set back to one at the end of the function.
    std::cout << "  " << std::left << std::setw(10) << timbres[t].section << std::right
              << std::setprecision(3) << std::setw(6) << timbres[t].highsFlatness
              << std::setprecision(1) << std::setw(7) << timbres[t].whistleDb
              << std::setprecision(3);
    for (const auto& voice : voices) {
      if (voice[t].highsDb < kHighsHeardDb) {
        std::cout << "       -";
      } else {
        std::cout << std::setw(8) << voice[t].highsFlatness;
      }
    }
    std::cout << '\n';
  }
  std::cout << std::setprecision(1);
}

// What the first pass of the order plays: the instruments it loads and the
// effects it uses.
void PrintMeans(const Score& score) {
  std::set<int> loaded;
  std::map<std::string, int> effects;
  // The instruments numbered like the channels count as loaded from the start, without a cell that
  // sets them, in line with the naming in VoiceName.
  for (int c = 0; c < kChannelCount; ++c) loaded.insert(c);
  // Goes through the order rather than the pattern list, so a pattern played three times counts
  // three times and one never played counts for nothing.
  for (const int pattern : score.order) {
    for (const auto& row : score.patterns[static_cast<std::size_t>(pattern)].rows) {
      for (const Cell& cell : row) {
        // In such a cell the effect byte holds an instrument number. Skipping the rest keeps that
        // number from being counted as an effect.
        if (cell.note & hsc::kNoteSetInstrument) {
          loaded.insert(cell.effect);
          ++effects["instrument set"];
          continue;
        }
        // Does not skip the rest, as a key-off cell can carry an effect as well.
        if (cell.note == kKeyOff) ++effects["key off"];
        if (cell.effect == 0) continue;
        std::ostringstream code;
        code << std::uppercase << std::hex << (cell.effect >> 4);
        // Effects with a high digit of 0 are told apart by their low digit, while the others are
        // grouped by the high one: 0x05 is counted as 05, and 0xA3 as Ax.
        if ((cell.effect >> 4) == 0) {
          code << (cell.effect & 0xF);
        } else {
          code << 'x';
        }
        ++effects[code.str()];
      }
    }
  }
  std::cout << "\ninstruments played (carrier wave / modulator wave; 0 sine, 1 half, 2 "
               "rectified, 3 quarter pulses):\n";
  // A set, so each waveform is listed once and in rising order, over carriers and modulators
  // together.
  std::set<int> waves;
  for (const Instrument& i : score.instruments) {
    if (!loaded.contains(i.number)) continue;
    waves.insert(i.carrier.wave);
    waves.insert(i.modulator.wave);
    std::cout << "  " << std::setw(3) << i.number << ' ' << std::left << std::setw(12) << i.name
              << std::right << i.carrier.wave << " / " << i.modulator.wave << '\n';
  }
  std::cout << "waveforms used:";
  for (const int w : waves) std::cout << ' ' << w;
  std::cout << "\neffects used (cells in the first pass):";
  for (const auto& [code, count] : effects) std::cout << "  " << code << " " << count;
  std::cout << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--spectrogram")) return Usage();
  std::ifstream file(argv[1]);
  if (!file) {
    std::cerr << "music_measure: cannot read '" << argv[1] << "'\n";
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  try {
    const Score score = ParseScore(text.str());
    const std::vector<std::uint8_t> module = BuildModule(score);
    const Render whole = RenderFirstPass(module, kLimitSeconds);
    const Windows windows = TwoSecondWindows(whole);
    // Must come before the other tables: it sets std::cout to fixed notation with one decimal,
    // which PrintLeadMargin relies on without setting it.
    PrintLevels(score, whole, windows);
    const Solos solos = RenderSolos(module);
    PrintLeadMargin(score, solos, whole, windows.entry);
    PrintTimbre(score, solos, whole);
    PrintMeans(score);
    if (argc == 4) {
      // A mark where each order entry starts, to find the sections by.
      std::vector<std::size_t> marks;
      // Starts at step 1 because each step is compared with the one before; the start of the tune
      // gets no mark.
      for (std::size_t step = 1; step < whole.entryAtStep.size(); ++step) {
        if (whole.entryAtStep[step] != whole.entryAtStep[step - 1]) {
          // Converts a step to samples and then to a spectrum frame, the unit of the horizontal
          // positions passed along with FramePowers.
          marks.push_back(step * Render::kStepSamples / kFrameSamples);
        }
      }
      WriteSpectrogram(argv[3], FramePowers(whole.samples), kMeasureRateHz, marks);
      // The path goes to the error stream, so redirected standard output holds the report alone.
      std::cerr << argv[3] << '\n';
    }
  } catch (const std::exception& error) {
    std::cerr << "music_measure: " << argv[1] << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
