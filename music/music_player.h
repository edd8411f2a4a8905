// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "music/hsc_module.h"
#include "music/player_platform.h"
#include "music/player_status.h"

namespace music {

// Plays an HSC module on the OPL2 at ports 388h and 389h, one step per BIOS
// timer tick, and keeps the PlayerStatusBlock up to date. The operations carry
// the numbers of the player kit's call interface.
//
// The status is written by the tick and copied by the program on the same
// thread, so no lock guards it. A tick moved to another thread would need one.
class MusicPlayer {
 public:
  explicit MusicPlayer(PlayerPlatform& platform);
  // The tick hook stays with the platform until Stop; once the player is gone
  // it does nothing. The chip and the hook are left as they are.
  ~MusicPlayer();
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;

  // Code 0. Stops what is playing, silences the chip, gives channel n
  // instrument n and plays from order entry 0, row 0 on the next tick. The
  // bytes are read in place until Stop; they are never written. With `polled`
  // the timer is left alone and the program calls Poll once per tick instead.
  // With `passOnTicks` the hook that was there before still runs every tick.
  void Start(std::span<const std::uint8_t> module, bool polled, bool passOnTicks);
  // One tick of a player started with `polled`; does nothing otherwise.
  void Poll();
  // Code 2. If playing: hands the tick back, keys every channel off, and
  // reports not playing with all levels idle.
  void Stop();
  // Code 3. From the next tick on, the volume of every channel falls to
  // nothing over 63 ticks; the music goes on playing, silent, until Stop.
  void Fade();
  // Code 7. Any time, playing or not.
  void GetStatus(PlayerStatusBlock& out) const { out = status_; }

  // The fade's step, 0 (full volume) to 63 (silent).
  int FadeStep() const { return fadeStep_; }

 private:
  struct Channel {
    std::uint8_t instrument = 0;
    bool additive = false;
    std::uint8_t fineTune = 0;
    std::uint8_t carrierKeyScale = 0;  // bits 6-7 of the 40h registers
    std::uint8_t modulatorKeyScale = 0;
    std::uint8_t carrierAttenuation = 0;  // before the fade
    std::uint8_t modulatorAttenuation = 0;
    // What the last note or slide wrote; a key-off writes them again.
    std::uint16_t fNumber = 0;
    std::uint8_t octave = 0;
    // Sum of the slides since the last note, kept in the F-number's 10 bits.
    std::uint16_t slide = 0;
  };
  struct RowJump {
    bool pending = false;
    int position = 0;
  };

  void Tick();
  void PlayRow();
  bool FindPatternInPlay();
  void PlayCell(int channel, hsc::Cell cell, RowJump& jump, bool& noteStarted);
  void ApplyEffect(int channel, std::uint8_t effect, bool withNote, RowJump& jump);

  void SetInstrument(int channel, std::uint8_t number);
  void PlayNote(int channel, int note);
  void KeyOff(int channel);
  void Slide(int channel, int delta, bool withNote);
  void SetRhythmMode(bool on);
  void SetAllVolumes(std::uint8_t attenuation);
  void WriteCarrierLevel(int channel);
  void WriteModulatorLevel(int channel);
  void WriteFrequency(int channel, bool keyOn);
  std::uint8_t Faded(std::uint8_t attenuation) const;
  void Silence();
  void WriteRegister(std::uint8_t reg, std::uint8_t value);

  PlayerPlatform& platform_;
  // The installed hook holds this weakly, so a tick after the player is gone
  // touches nothing.
  std::shared_ptr<MusicPlayer*> self_;

  hsc::Module module_;
  std::array<Channel, hsc::kChannels> channels_{};
  PlayerStatusBlock status_ = IdleStatus();
  // What the player last wrote to each chip register.
  std::array<std::uint8_t, 256> registers_{};

  bool playing_ = false;
  bool polled_ = false;
  bool passOnTicks_ = false;
  PlayerPlatform::TickHook previousHook_;

  int position_ = 0;  // order entry of the next row
  int row_ = 0;
  int pattern_ = 0;
  int speed_ = 0;  // ticks per row
  int ticksToRow_ = 0;
  int fadeInRowsLeft_ = 0;
  bool fading_ = false;
  int fadeStep_ = 0;
  bool rhythm_ = false;
  std::uint8_t drums_ = 0;  // drum bits of register BDh
};

}  // namespace music
