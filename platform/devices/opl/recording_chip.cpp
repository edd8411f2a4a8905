// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/opl/recording_chip.h"

#include "platform/devices/opl/opl_registers.h"
#include "platform/devices/ports.h"

namespace platform::opl {

// Each port write is logged as it came, and a data write also as a register write under the last
// index, whose latest value is kept; rendering only counts samples and appends zeros.
void RecordingChip::WritePort(std::uint16_t port, std::uint8_t value, Nanos at) {
  portWrites_.push_back(PortWrite{port, value, at});
  if (port == ports::kOplIndex) {
    index_ = value;
  } else if (port == ports::kOplData) {
    registerWrites_.push_back(RegisterWrite{index_, value, at});
    registers_[index_] = value;
  }
}

std::uint8_t RecordingChip::ReadPort(std::uint16_t port, Nanos) {
  return port == ports::kOplIndex ? kStatusOpl2IdleBits : std::uint8_t{0xFF};
}

void RecordingChip::RenderSamples(std::int64_t end, std::vector<std::int16_t>& out) {
  if (end <= samplesRendered_) return;
  out.insert(out.end(), static_cast<std::size_t>(end - samplesRendered_), std::int16_t{0});
  samplesRendered_ = end;
}

// Only the logs go: the index, the register values and the sample count stay as they were.
void RecordingChip::Clear() {
  portWrites_.clear();
  registerWrites_.clear();
}

}  // namespace platform::opl
