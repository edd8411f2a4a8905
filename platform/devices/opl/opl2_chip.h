#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/devices/opl/band_limited_resampler.h"
#include "platform/devices/opl/dc_blocker.h"
#include "platform/devices/opl/opl_chip.h"
#include "platform/devices/opl/opl_registers.h"
#include "platform/time/time.h"

namespace platform::opl {

// The YM3812 runs from a 3.579545 MHz crystal and makes one sample every 72
// clocks.
inline constexpr std::int64_t kNativeRateHz = 49'716;

// Chip sample that machine time `at` falls on.
constexpr std::int64_t NativeSampleAt(Nanos at) {
  return ScaleExact(at, kNativeRateHz, kNanosPerSecond);
}

// An OPL2 at ports 388h (index) and 389h (data).
//
// Writes are queued with the chip sample of their machine time and reach the
// emulator only when RenderUntil catches the chip up to that sample, so a
// machine that nobody listens to pays for register bookkeeping and nothing
// else. Sound is emulated at 49,716 Hz, passes a sound card's DC block, and is
// taken to the output rate by one band-limited resampler. Its filter reaches
// some fifty native samples on either side of an output sample, so the output
// runs a little more than that late (1.2 ms at 48 kHz): every native sample an
// output sample needs then lies before `until`, where no write can still
// arrive.
class Opl2Chip final : public OplChip {
 public:
  explicit Opl2Chip(std::int64_t outputRateHz);
  ~Opl2Chip() override;
  Opl2Chip(const Opl2Chip&) = delete;
  Opl2Chip& operator=(const Opl2Chip&) = delete;

  void WritePort(std::uint16_t port, std::uint8_t value, Nanos at) override;
  std::uint8_t ReadPort(std::uint16_t port, Nanos at) override;
  void RenderUntil(Nanos until, std::vector<std::int16_t>& out) override;

  std::int64_t OutputRateHz() const { return outputRateHz_; }
  // Output samples handed out so far: floor(until * rate / 1 s) of the latest
  // RenderUntil, plus what stretching has added or taken.
  std::int64_t SamplesRendered() const { return outputSamples_; }

  // From the next RenderUntil on, each stretch of machine time comes out as
  // `stretch` times its samples (within 1 ± BandLimitedResampler::kMaxStretch,
  // else std::invalid_argument): how the window's pacer keeps the sound
  // device's queue steady against the device's own clock. 1 unless set.
  void SetStretch(double stretch);

  // Native samples the output trails the emulator by.
  std::int64_t DelayNativeSamples() const { return resampler_.DelayInputSamples(); }

  // Writes still waiting for their sample. Nobody asks for sound for a long
  // time (a run without audio): past this many the chip stops waiting, takes
  // them at once and leaves the span unheard, silent.
  static constexpr std::size_t kMaxPendingWrites = 8192;

 private:
  struct Engine;
  struct PendingWrite {
    std::int64_t sample;
    std::uint8_t reg;
    std::uint8_t value;
  };
  // The two timers: 80 us and 320 us steps, counting up from the preset to
  // overflow. Evaluated from machine time when the status is read.
  struct Timer {
    Nanos stepNs = 0;
    std::uint8_t preset = 0;
    bool running = false;
    Nanos nextOverflow = 0;
    void Start(Nanos at);
    // Returns whether the timer overflowed by `at`.
    bool Advance(Nanos at);
  };

  void WriteRegister(std::uint8_t reg, std::uint8_t value, Nanos at);
  void UpdateTimers(Nanos at);
  void ApplyToEngine(std::uint8_t reg, std::uint8_t value);
  void ApplyPendingNow();
  std::int16_t GenerateNativeSample();
  void FeedNative(std::int64_t end);

  std::unique_ptr<Engine> engine_;
  std::int64_t outputRateHz_;
  std::uint8_t index_ = 0;

  // Register 01h and the waveform registers as written: without the enable bit
  // a real OPL2 plays sine waves whatever the E0h registers say.
  bool waveSelectEnabled_ = false;
  std::array<std::uint8_t, kOperatorSlots> waveforms_{};

  Timer timer1_{80 * kNanosPerMicrosecond};
  Timer timer2_{320 * kNanosPerMicrosecond};
  std::uint8_t timerControl_ = 0;
  std::uint8_t timerFlags_ = 0;

  std::vector<PendingWrite> pending_;
  std::size_t pendingDone_ = 0;
  std::int64_t nativeGenerated_ = 0;  // index of the emulator's next sample
  // Index of the next native sample for the output stage. Behind
  // nativeGenerated_ only after a span was skipped unheard: it goes out silent.
  std::int64_t nativeFed_ = 0;
  std::vector<float> nativeBlock_;

  DcBlocker dcBlocker_;
  BandLimitedResampler resampler_;
  double stretch_ = 1.0;
  // floor(until * rate / 1 s) of the latest RenderUntil, and what the stretch
  // has added to it since, with its fraction.
  std::int64_t unstretchedSamples_ = 0;
  double stretchedExtra_ = 0;
  std::int64_t outputSamples_ = 0;
};

}  // namespace platform::opl
