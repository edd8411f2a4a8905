// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/devices/memory_map.h"
#include "platform/devices/poll_watchdog.h"
#include "platform/devices/port_device.h"
#include "platform/time/timeline.h"

namespace platform {

// Sees every port access, in order: for tests and traces.
class PortObserver {
 public:
  virtual ~PortObserver() = default;
  virtual void OnPortWrite(std::uint16_t port, std::uint8_t value, Nanos at) = 0;
  virtual void OnPortRead(std::uint16_t port, std::uint8_t value, Nanos at) = 0;
};

// The one way from the software (the program, its libraries, DOS and the BIOS)
// to the hardware: the I/O ports and the memory map. The devices connect
// themselves: their ports and their memory windows. Every access first lets
// the timeline catch up, so whatever fell due before it has happened, in
// order, and a stop the host asked for ends the run here; and a watchdog
// stops a loop that polls without waiting.
class Bus {
 public:
  explicit Bus(Timeline& timeline);

  // Wiring: a port or an address answered twice is a fault of the wiring
  // (std::logic_error). Earlier connections are found first: the ones the
  // software reaches most go first.
  void Connect(PortDevice& device);
  void Map(MemoryWindow window);

  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);

  // Memory by segment and offset, as the program addresses it. An address
  // with no memory behind it is a fault of the program: std::out_of_range.
  std::uint8_t ReadByte(std::uint16_t segment, std::uint16_t offset);
  std::uint16_t ReadWord(std::uint16_t segment, std::uint16_t offset);
  void WriteByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  void WriteWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
  // `size` bytes from an address, for a block copy or fill: one access.
  std::span<std::uint8_t> Block(std::uint16_t segment, std::uint16_t offset, std::size_t size);

  void AttachPortObserver(PortObserver* observer) { observer_ = observer; }

  // The bus seen from outside the machine, without an access: for the BIOS's
  // own start and for the hosts and tests that look on.
  std::span<std::uint8_t> BiosData() { return biosData_; }

 private:
  struct ConnectedPorts {
    PortRange range;
    PortDevice* device;
  };

  void Enter(AccessPlace place) {
    timeline_.BeforeAccess();
    watchdog_.Count(timeline_.Now(), place);
  }
  static AccessPlace Port(std::uint16_t port, bool read) { return {true, read, 0, port}; }
  static AccessPlace Memory(std::uint16_t segment, std::uint16_t offset, bool read) {
    return {false, read, segment, offset};
  }
  PortDevice* DeviceAt(std::uint16_t port) const {
    for (const ConnectedPorts& ports : ports_) {
      if (ports.range.Holds(port)) return ports.device;
    }
    return nullptr;
  }
  // `forWrite`: the window's watch is told before the bytes are handed out.
  std::uint8_t* Locate(std::uint16_t segment, std::uint16_t offset, std::size_t width,
                       bool forWrite);

  Timeline& timeline_;
  PortObserver* observer_ = nullptr;
  PollWatchdog watchdog_;
  std::vector<ConnectedPorts> ports_;
  std::vector<MemoryWindow> windows_;
  // The system board's own memory: the BIOS data area, as real bytes.
  std::array<std::uint8_t, memory::kBiosDataSize> biosData_{};
};

}  // namespace platform
