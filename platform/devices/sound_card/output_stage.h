// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "platform/devices/opl/opl_chip.h"
#include "platform/devices/sound_card/audio_sink.h"
#include "platform/devices/sound_card/band_limited_resampler.h"
#include "platform/devices/sound_card/dc_blocker.h"
#include "platform/time/time.h"

namespace platform::sound_card {

// The sound card's output stage behind the chip, as on the card: the
// coupling capacitor (a DC block) and then one band-limited resampler from the
// chip's 49,716 Hz to the rate a host plays at, which also does the real-time
// host's pacing (SetStretch). Every host and tool hears the chip through it.
//
// The resampler's filter reaches some thirty native samples either side of an
// output sample, so the output trails the chip by a fixed run of native
// samples (DelayNativeSamples: 33 of them, 0.66 ms, at 48 kHz; 35, 0.70 ms,
// at 44.1 kHz): every native sample an output sample needs then lies before
// `until`, where no write can still arrive.
class OutputStage {
 public:
  OutputStage(OplChip& chip, std::int64_t outputRateHz);
  OutputStage(const OutputStage&) = delete;
  OutputStage& operator=(const OutputStage&) = delete;

  std::int64_t OutputRateHz() const { return outputRateHz_; }

  // Appends the output up to machine time `until`, asking the chip for what
  // it needs: floor(until * rate / 1 s) samples in all, unless stretched.
  void RenderUntil(Nanos until, std::vector<std::int16_t>& out);
  // Output samples handed out so far: floor(until * rate / 1 s) of the latest
  // RenderUntil, plus what stretching has added or taken.
  std::int64_t SamplesRendered() const { return outputSamples_; }

  // From the next RenderUntil on, each stretch of machine time comes out as
  // `stretch` times its samples (within 1 ± BandLimitedResampler::kMaxStretch,
  // else std::invalid_argument): how the window's pacer keeps the sound
  // device's queue steady against the device's own clock. 1 unless set.
  void SetStretch(double stretch);

  // Native samples the output trails the chip by.
  std::int64_t DelayNativeSamples() const { return resampler_.DelayInputSamples(); }

 private:
  void FeedNative(std::int64_t end);

  OplChip& chip_;
  std::int64_t outputRateHz_;
  // Index of the chip's next sample.
  std::int64_t nativeFed_ = 0;
  std::vector<std::int16_t> native_;
  std::vector<float> filtered_;

  DcBlocker dcBlocker_;
  BandLimitedResampler resampler_;
  double stretch_ = 1.0;
  // floor(until * rate / 1 s) of the latest RenderUntil, and what the stretch
  // has added to it since, with its fraction.
  std::int64_t unstretchedSamples_ = 0;
  double stretchedExtra_ = 0;
  std::int64_t outputSamples_ = 0;
};

}  // namespace platform::sound_card
