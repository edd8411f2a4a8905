// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/music/module_render.h"

#include "music/hsc_layout.h"
#include "music/music_player.h"
#include "music/pc_player_platform.h"
#include "platform/devices/opl/opl2_chip.h"
#include "platform/devices/sound_card/output_stage.h"
#include "platform/machine/machine.h"

namespace tools::music {

namespace hsc = ::music::hsc;

// Plays a module through an emulated machine and sound chip and collects the samples, and makes
// copies of a module in which one channel sounds. RenderFirstPass moves the virtual clock in fixed
// steps, and in each step notes the order entry, advances the machine, then renders the card up to
// the same moment. Solo edits only the module's bytes, so its result can be rendered in the same
// way.
Render RenderFirstPass(std::span<const std::uint8_t> module, int limitSeconds) {
  platform::VirtualClock clock;
  platform::Machine machine(clock, platform::MachineConfig{});
  platform::opl::Opl2Chip chip;
  platform::sound_card::OutputStage card(chip, kMeasureRateHz);
  machine.AttachChip(&chip);
  ::music::PcPlayerPlatform playerPlatform(machine.pc());
  ::music::MusicPlayer player(playerPlatform);
  player.Start(module, /*polled=*/false, /*passOnTicks=*/false);

  Render render;
  // Multiplied before dividing to stay exact: 960 samples at 48000 Hz are 20,000,000 ns.
  constexpr platform::Nanos kStepNs = platform::kNanosPerSecond *
                                      static_cast<platform::Nanos>(Render::kStepSamples) /
                                      kMeasureRateHz;
  const platform::Nanos end = limitSeconds * platform::kNanosPerSecond;
  ::music::PlayerStatusBlock status{};
  int furthest = 0;
  for (platform::Nanos t = kStepNs; t <= end; t += kStepNs) {
    // Read before the clock advances, so the entry recorded is the one in play at the start of the
    // step.
    player.GetStatus(status);
    // Leaves before anything of the repeat is recorded. Staying on the same entry does not count
    // as going back.
    if (status.OrderPosition < furthest) break;
    furthest = status.OrderPosition;
    render.entryAtStep.push_back(status.OrderPosition);
    machine.AdvanceTo(t);
    card.RenderUntil(t, render.samples);
  }
  player.Stop();
  // Makes the samples match the recorded steps exactly, so a sample index divided by kStepSamples
  // is a valid index into entryAtStep.
  render.samples.resize(render.entryAtStep.size() * Render::kStepSamples);
  return render;
}

std::vector<std::uint8_t> Solo(std::span<const std::uint8_t> module, int channel) {
  std::vector<std::uint8_t> solo(module.begin(), module.end());
  const int patterns = hsc::PatternCountForSize(solo.size());
  for (int p = 0; p < patterns; ++p) {
    for (int row = 0; row < hsc::kRows; ++row) {
      for (int c = 0; c < hsc::kChannels; ++c) {
        std::uint8_t& note = solo[hsc::CellOffset(p, row, c)];
        // Cells that set an instrument keep their note byte: without that bit, the instrument
        // number beside it would read as an effect.
        if (c != channel && !(note & hsc::kNoteSetInstrument)) note = 0;
      }
    }
  }
  return solo;
}

}  // namespace tools::music
