// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/devices/opl/opl_chip.h"
#include "platform/devices/opl/opl_registers.h"
#include "platform/time/time.h"

namespace platform::opl {

// An OPL2 at ports 388h (index) and 389h (data).
//
// Writes are queued with the chip sample of their machine time and reach the
// emulator only when RenderSamples catches the chip up to that sample, so a
// machine that nobody listens to pays for register bookkeeping and nothing
// else. The samples are the emulator's own, at 49,716 Hz; the sound card's
// output stage (sound_card/) takes them to a host's rate.
class Opl2Chip final : public OplChip {
 public:
  Opl2Chip();
  ~Opl2Chip() override;
  Opl2Chip(const Opl2Chip&) = delete;
  Opl2Chip& operator=(const Opl2Chip&) = delete;

  void WritePort(std::uint16_t port, std::uint8_t value, Nanos at) override;
  std::uint8_t ReadPort(std::uint16_t port, Nanos at) override;
  void RenderSamples(std::int64_t end, std::vector<std::int16_t>& out) override;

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

  std::unique_ptr<Engine> engine_;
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
  // Index of the next sample to hand out. Behind nativeGenerated_ only after a
  // span was skipped unheard: it goes out silent.
  std::int64_t nativeRendered_ = 0;
};

}  // namespace platform::opl
