// SPDX-License-Identifier: GPL-2.0-or-later
#include "music/music_player.h"

#include <cstddef>
#include <utility>

#include "platform/devices/opl/opl_registers.h"
#include "platform/devices/ports.h"

namespace music {
namespace {

// The chip's registers are this file's vocabulary.
using namespace platform::opl;

// F-numbers of the twelve semitones within an octave.
constexpr std::array<std::uint16_t, hsc::kSemitones> kSemitoneFNumber = {
    363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

// In rhythm mode channels 6, 7 and 8 sound bass drum, hi-hat and cymbal.
constexpr int kFirstDrumChannel = 6;
constexpr std::array<std::uint8_t, 3> kDrumBit = {kBassDrum, kHiHat, kCymbal};

constexpr int kStartSpeed = 2;
// The largest attenuation of a level register, and also the length of a fade in ticks, so that the
// last step reaches zero volume.
constexpr int kFadeSteps = 63;
constexpr int kFadeInRows = 31;
constexpr std::uint8_t kFadeInStep = 2;

// Channels, notes and drums are counted in int, as the register helpers take
// them; the tables they pick from are indexed by size_t.
template <typename Table>
constexpr auto& At(Table& table, int index) {
  return table[static_cast<std::size_t>(index)];
}

}  // namespace

// self_ lets the tick hook detect the player's end: the hook holds a weak pointer to it, and does
// nothing once the player is destroyed.
MusicPlayer::MusicPlayer(PlayerPlatform& platform)
    : platform_(platform), self_(std::make_shared<MusicPlayer*>(this)) {}

MusicPlayer::~MusicPlayer() = default;

// Stopping first puts the earlier hook back, so a restart never chains the player to its own hook.
// The module bytes are read in place during play and must stay valid until the music is stopped or
// replaced.
void MusicPlayer::Start(std::span<const std::uint8_t> module, bool polled, bool passOnTicks) {
  Stop();
  module_ = hsc::Module(module);
  channels_ = {};
  status_ = IdleStatus();
  polled_ = polled;
  passOnTicks_ = passOnTicks;
  position_ = 0;
  row_ = 0;
  pattern_ = 0;
  speed_ = kStartSpeed;
  // The first tick counts this down to 0 and so plays row 0 without delay.
  ticksToRow_ = 1;
  fadeInRowsLeft_ = 0;
  fading_ = false;
  fadeStep_ = 0;
  rhythm_ = false;
  drums_ = 0;

  Silence();
  // Channel c begins with instrument c. This needs the new module_ and the cleared fadeStep_,
  // since the level writes go through Faded().
  for (int c = 0; c < hsc::kChannels; ++c) SetInstrument(c, static_cast<std::uint8_t>(c));
  // A module with no reachable pattern still starts; PlayRow() then returns early each time and no
  // note is played.
  if (!FindPatternInPlay()) pattern_ = 0;
  status_.OrderPosition = static_cast<std::uint8_t>(position_);
  status_.PatternNumber = static_cast<std::uint8_t>(pattern_);
  status_.Row = 0;
  status_.Playing = kPlayingFlag;
  playing_ = true;

  if (!polled_) {
    // The hook goes in last, when all the state a tick uses is ready. In polled mode there is no
    // hook, and Poll() supplies the ticks.
    previousHook_ = platform_.ExchangeUserTickHook([weak = std::weak_ptr(self_)] {
      if (const auto self = weak.lock()) {
        MusicPlayer& player = **self;
        player.Tick();
        if (player.passOnTicks_ && player.previousHook_) {
          // A copy: the chained handler may stop the music, which drops the hook.
          const PlayerPlatform::TickHook chained = player.previousHook_;
          chained();
        }
      }
    });
  }
}

void MusicPlayer::Poll() {
  // Calls are ignored when the hook drives the player, or the music would advance twice as often.
  if (playing_ && polled_) Tick();
}

void MusicPlayer::Stop() {
  // A second stop must not reach the exchange below, which would replace the current hook with an
  // empty one.
  if (!playing_) return;
  playing_ = false;
  if (!polled_) platform_.ExchangeUserTickHook(std::exchange(previousHook_, nullptr));
  // Keys off with the frequencies kept, so the notes release at their pitch.
  for (int c = 0; c < hsc::kChannels; ++c) {
    WriteRegister(ChannelRegister(kRegKeyBlock, c),
                  registers_[ChannelRegister(kRegKeyBlock, c)] & ~kKeyOn);
  }
  WriteRegister(kRegRhythm, 0);
  status_.Playing = 0;
  status_.EqualizerLevels.fill(kLevelIdle);
}

// Only sets the flag; Tick() does the work over the next 63 ticks. Rows go on being played at zero
// volume after that, until Stop().
void MusicPlayer::Fade() { fading_ = true; }

void MusicPlayer::Tick() {
  for (int c = 0; c < hsc::kChannels; ++c) {
    std::uint8_t& level = At(status_.EqualizerLevels, c);
    // Levels fall before the row is played, so a note started on this tick shows its full level.
    level = DecayedLevel(level);
    At(status_.NoteStarted, c) = 0;
  }
  // Each step rewrites the levels of sounding operators, because a held note would otherwise keep
  // its old volume until its next level write.
  if (fading_ && fadeStep_ < kFadeSteps) {
    ++fadeStep_;
    for (int c = 0; c < hsc::kChannels; ++c) {
      WriteCarrierLevel(c);
      if (At(channels_, c).additive) WriteModulatorLevel(c);
    }
  }
  // At speed 2 a row is played on every second tick. The count is reloaded after PlayRow(), so a
  // speed effect already sets the length of its own row.
  if (--ticksToRow_ <= 0) {
    PlayRow();
    ticksToRow_ = speed_;
  }
}

// Leaves position_ on the entry found and its number in pattern_. Entry 82h, for example, moves to
// position 2 and the search goes on there. Pattern numbers stay below 50, so they cannot be
// mistaken for jumps, which start at 80h.
bool MusicPlayer::FindPatternInPlay() {
  // Every step lands on a pattern, follows a jump or starts over at entry 0, so
  // a list with no way to a pattern is known as such after one pass.
  for (int step = 0; step <= hsc::kOrderEntries; ++step) {
    if (position_ >= hsc::kOrderPositions) position_ = 0;
    const std::uint8_t entry = module_.OrderEntry(position_);
    if (entry < module_.PatternCount()) {
      pattern_ = entry;
      return true;
    }
    if (hsc::IsOrderJump(entry)) {
      position_ = hsc::OrderJumpTarget(entry);
    } else {
      // The end of the list, or a pattern the file does not have.
      position_ = 0;
    }
  }
  return false;
}

void MusicPlayer::PlayRow() {
  if (!FindPatternInPlay()) return;
  // The attenuation goes 60, 58 and so on down to 0 over 31 rows. It is set before the cells are
  // played, so an instrument or volume effect in this row overrides it until the next row.
  if (fadeInRowsLeft_ > 0) {
    --fadeInRowsLeft_;
    SetAllVolumes(static_cast<std::uint8_t>(kFadeInStep * fadeInRowsLeft_));
  }
  // Jumps are collected here and followed after the last channel, so the whole row is played from
  // one pattern. If several channels ask for a jump, the highest channel wins.
  RowJump jump;
  std::array<bool, hsc::kChannels> noteStarted{};
  for (int c = 0; c < hsc::kChannels; ++c) {
    PlayCell(c, module_.CellAt(pattern_, row_, c), jump, At(noteStarted, c));
  }
  status_.OrderPosition = static_cast<std::uint8_t>(position_);
  status_.PatternNumber = static_cast<std::uint8_t>(pattern_);
  // The levels come from what the chip holds once the whole row is in.
  for (int c = 0; c < hsc::kChannels; ++c) {
    // Channels without a new note keep the level that Tick() has just lowered.
    if (!At(noteStarted, c)) continue;
    At(status_.EqualizerLevels, c) =
        NoteLevel(registers_[CarrierRegister(kRegLevel, c)] & kAttenuationBits,
                  registers_[ModulatorRegister(kRegLevel, c)] & kAttenuationBits);
    At(status_.NoteStarted, c) = kNoteStartedFlag;
  }
  if (jump.pending) {
    position_ = jump.position;
    row_ = 0;
  } else if (++row_ == hsc::kRows) {
    row_ = 0;
    ++position_;
  }
  // A break at position 49 gives 50, which wraps to 0 here.
  if (position_ >= hsc::kOrderPositions) position_ = 0;
  // Taken after the advance, so this is the row to be played next, while the position and pattern
  // above belong to the row just played.
  status_.Row = static_cast<std::uint8_t>(row_);
}

// A cell with the top bit set in its note byte only changes the instrument: its second byte is the
// instrument number, so it must not be run as an effect.
void MusicPlayer::PlayCell(int channel, hsc::Cell cell, RowJump& jump, bool& noteStarted) {
  if (cell.note & hsc::kNoteSetInstrument) {
    SetInstrument(channel, cell.effect);
    return;
  }
  const int note = cell.note - 1;
  // Byte 26 gives note 25, which is octave 2, semitone 1. Bytes 1 to 96 are notes and 97 to 127
  // key-offs; byte 0 needs its own test, because -1 / 12 is 0 and would pass as an octave.
  const bool newNote = cell.note != 0 && note / hsc::kSemitones <= hsc::kHighestOctave;
  const bool keyOff = cell.note != 0 && !newNote;
  if (newNote) At(channels_, channel).slide = 0;
  // The effect comes before the note, so that a volume, slide or rhythm change in the same cell
  // already holds when the key goes on.
  ApplyEffect(channel, cell.effect, newNote, jump);
  if (newNote) {
    PlayNote(channel, note);
    noteStarted = true;
    At(status_.LastNote, channel) = cell.note;
  } else if (keyOff) {
    KeyOff(channel);
  }
}

void MusicPlayer::ApplyEffect(int channel, std::uint8_t effect, bool withNote, RowJump& jump) {
  Channel& ch = At(channels_, channel);
  const int x = effect & 0x0F;
  // Spreads the 16 argument values over the attenuation range: 0 is loudest and 15 gives 60.
  const auto quarter = static_cast<std::uint8_t>(x * 4);
  switch (effect >> 4) {
    case 0x0:
      switch (x) {
        case 0x1:  // pattern break
          jump = RowJump{true, position_ + 1};
          break;
        case 0x3:  // fade in
          fadeInRowsLeft_ = kFadeInRows;
          SetAllVolumes(static_cast<std::uint8_t>(kFadeInStep * kFadeInRows));
          break;
        case 0x5:
          SetRhythmMode(true);
          break;
        case 0x6:
          SetRhythmMode(false);
          break;
        default:
          break;
      }
      break;
    case 0x1:
      Slide(channel, x, withNote);
      break;
    case 0x2:
      Slide(channel, -x, withNote);
      break;
    case 0x6:
      // Feedback and connection share one register, so the instrument's connection bit is written
      // again with the new feedback.
      WriteRegister(
          ChannelRegister(kRegFeedback, channel),
          static_cast<std::uint8_t>((ch.additive ? kConnectionAdditive : 0) | x << kFeedbackShift));
      break;
    case 0xA:
      ch.carrierAttenuation = quarter;
      WriteCarrierLevel(channel);
      break;
    case 0xB:
      ch.modulatorAttenuation = quarter;
      WriteModulatorLevel(channel);
      break;
    case 0xC:
      ch.carrierAttenuation = quarter;
      WriteCarrierLevel(channel);
      // In additive connection both operators are heard, so the channel's volume has to change
      // both.
      if (ch.additive) {
        ch.modulatorAttenuation = quarter;
        WriteModulatorLevel(channel);
      }
      break;
    case 0xD:  // position jump
      jump = RowJump{true, x};
      break;
    case 0xF:
      // Adding 1 gives 1 to 16 ticks a row and never 0.
      speed_ = x + 1;
      break;
    default:
      break;
  }
}

void MusicPlayer::SetInstrument(int channel, std::uint8_t number) {
  const hsc::Instrument& instrument = module_.InstrumentAt(number);
  // The key goes off first, so the old note is not held while its sound is being replaced.
  WriteRegister(ChannelRegister(kRegKeyBlock, channel), 0);
  WriteRegister(ChannelRegister(kRegFeedback, channel), instrument[hsc::kFeedbackConnection]);
  WriteRegister(CarrierRegister(kRegCharacter, channel), instrument[hsc::kCarrierCharacter]);
  WriteRegister(ModulatorRegister(kRegCharacter, channel), instrument[hsc::kModulatorCharacter]);
  WriteRegister(CarrierRegister(kRegAttackDecay, channel), instrument[hsc::kCarrierAttackDecay]);
  WriteRegister(ModulatorRegister(kRegAttackDecay, channel),
                instrument[hsc::kModulatorAttackDecay]);
  WriteRegister(CarrierRegister(kRegSustainRelease, channel),
                instrument[hsc::kCarrierSustainRelease]);
  WriteRegister(ModulatorRegister(kRegSustainRelease, channel),
                instrument[hsc::kModulatorSustainRelease]);
  WriteRegister(CarrierRegister(kRegWaveform, channel), instrument[hsc::kCarrierWaveform]);
  WriteRegister(ModulatorRegister(kRegWaveform, channel), instrument[hsc::kModulatorWaveform]);

  Channel& ch = At(channels_, channel);
  ch.instrument = number & hsc::kInstrumentNumberBits;
  ch.additive = (instrument[hsc::kFeedbackConnection] & kConnectionAdditive) != 0;
  ch.fineTune = instrument[hsc::kFineTune] >> hsc::kFineTuneShift;
  ch.carrierKeyScale = instrument[hsc::kCarrierLevel] & kKeyScaleBits;
  ch.carrierAttenuation = instrument[hsc::kCarrierLevel] & kAttenuationBits;
  ch.modulatorKeyScale = instrument[hsc::kModulatorLevel] & kKeyScaleBits;
  ch.modulatorAttenuation = instrument[hsc::kModulatorLevel] & kAttenuationBits;
  // The levels are written from the channel's fields, which must be set by now, so that a fade
  // under way also applies to the new instrument.
  WriteCarrierLevel(channel);
  WriteModulatorLevel(channel);
  At(status_.Instrument, channel) = ch.instrument;
}

void MusicPlayer::PlayNote(int channel, int note) {
  Channel& ch = At(channels_, channel);
  ch.octave = static_cast<std::uint8_t>(note / hsc::kSemitones);
  // Semitone 1 with fine tune 3 and no slide gives 385 + 3 = 388.
  ch.fNumber = static_cast<std::uint16_t>(
      (At(kSemitoneFNumber, note % hsc::kSemitones) + ch.fineTune + ch.slide) & kFNumberBits);
  // The chip starts a note when the key bit goes from 0 to 1; without this write a note following
  // a held one would not be struck again.
  WriteRegister(ChannelRegister(kRegKeyBlock, channel), 0);
  if (rhythm_ && channel >= kFirstDrumChannel) {
    // A drum sounds when its bit goes from 0 to 1.
    WriteFrequency(channel, false);
    const std::uint8_t bit = At(kDrumBit, channel - kFirstDrumChannel);
    drums_ &= static_cast<std::uint8_t>(~bit);
    WriteRegister(kRegRhythm, kRhythmMode | drums_);
    drums_ |= bit;
    WriteRegister(kRegRhythm, kRhythmMode | drums_);
  } else {
    WriteFrequency(channel, true);
  }
}

void MusicPlayer::KeyOff(int channel) {
  // The block and F-number of the last note or slide, not what the register
  // holds: an instrument change in between cleared it, and the note would
  // release at F-number 0.
  const Channel& ch = At(channels_, channel);
  WriteRegister(ChannelRegister(kRegKeyBlock, channel),
                KeyBlockValue(false, ch.octave, ch.fNumber));
  if (rhythm_ && channel >= kFirstDrumChannel) {
    // Only this channel's drum is released; the bits of the others are written back as they were.
    drums_ &= static_cast<std::uint8_t>(~At(kDrumBit, channel - kFirstDrumChannel));
    WriteRegister(kRegRhythm, kRhythmMode | drums_);
  }
}

void MusicPlayer::Slide(int channel, int delta, bool withNote) {
  Channel& ch = At(channels_, channel);
  // The sum wraps within the F-number's ten bits, so a slide of -2 is kept as 1,022. PlayNote()
  // masks again: 385 + 1,022 becomes 383, two below the note.
  ch.slide = static_cast<std::uint16_t>((ch.slide + delta) & kFNumberBits);
  // With a note in the same cell, the note's F-number takes the slide in.
  if (withNote) return;
  ch.fNumber = static_cast<std::uint16_t>((ch.fNumber + delta) & kFNumberBits);
  // The key bit is taken from the last value written, so a slide neither starts nor ends a note.
  WriteFrequency(channel, (registers_[ChannelRegister(kRegKeyBlock, channel)] & kKeyOn) != 0);
}

void MusicPlayer::SetRhythmMode(bool on) {
  rhythm_ = on;
  drums_ = 0;
  WriteRegister(kRegRhythm, on ? kRhythmMode : 0);
}

// Replaces the stored attenuations and does not keep the old ones: after a fade-in the carriers
// stay at 0, the loudest, until an instrument or volume effect sets them.
void MusicPlayer::SetAllVolumes(std::uint8_t attenuation) {
  for (int c = 0; c < hsc::kChannels; ++c) {
    Channel& ch = At(channels_, c);
    ch.carrierAttenuation = attenuation;
    WriteCarrierLevel(c);
    if (ch.additive) {
      ch.modulatorAttenuation = attenuation;
      WriteModulatorLevel(c);
    }
  }
}

void MusicPlayer::WriteCarrierLevel(int channel) {
  const Channel& ch = At(channels_, channel);
  WriteRegister(CarrierRegister(kRegLevel, channel),
                ch.carrierKeyScale | Faded(ch.carrierAttenuation));
}

void MusicPlayer::WriteModulatorLevel(int channel) {
  // In FM connection the modulator shapes the tone, not the loudness: the
  // fade leaves it alone.
  const Channel& ch = At(channels_, channel);
  const std::uint8_t attenuation =
      ch.additive ? Faded(ch.modulatorAttenuation) : ch.modulatorAttenuation;
  WriteRegister(ModulatorRegister(kRegLevel, channel), ch.modulatorKeyScale | attenuation);
}

void MusicPlayer::WriteFrequency(int channel, bool keyOn) {
  const Channel& ch = At(channels_, channel);
  WriteRegister(ChannelRegister(kRegFNumberLow, channel),
                static_cast<std::uint8_t>(ch.fNumber & 0xFF));
  // Written second because this register holds the key bit beside the upper F-number bits: the
  // note then starts with its whole frequency in place.
  WriteRegister(ChannelRegister(kRegKeyBlock, channel),
                KeyBlockValue(keyOn, ch.octave, ch.fNumber));
}

std::uint8_t MusicPlayer::Faded(std::uint8_t attenuation) const {
  // Scales the volume, not the attenuation. Attenuation 13 is volume 50; at step 21 that is 50 *
  // 42 / 63 = 33, so 30 is returned. Step 0 changes nothing and step 63 always gives 63.
  const int volume = (kFadeSteps - attenuation) * (kFadeSteps - fadeStep_) / kFadeSteps;
  return static_cast<std::uint8_t>(kFadeSteps - volume);
}

void MusicPlayer::Silence() {
  // Without this bit an OPL2 ignores the waveform registers, and every instrument would play plain
  // sine waves.
  WriteRegister(kRegTest, kWaveSelectEnable);
  WriteRegister(kRegKeyboardSplit, 0);
  WriteRegister(kRegRhythm, 0);
  for (int c = 0; c < hsc::kChannels; ++c) {
    WriteRegister(ChannelRegister(kRegFNumberLow, c), 0);
    WriteRegister(ChannelRegister(kRegKeyBlock, c), 0);
  }
}

void MusicPlayer::WriteRegister(std::uint8_t reg, std::uint8_t value) {
  // The chip's registers cannot be read back, so this copy serves Stop(), Slide() and the level
  // display. A write that went round this method would leave them with stale values.
  registers_[reg] = value;
  // The index has to go out first, as it selects the register that the data byte is stored in.
  platform_.Out(platform::ports::kOplIndex, reg);
  platform_.Out(platform::ports::kOplData, value);
}

}  // namespace music
