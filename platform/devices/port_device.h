// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// A run of I/O ports, both ends included.
struct PortRange {
  std::uint16_t first;
  std::uint16_t last;
  bool Holds(std::uint16_t port) const {
    // Unsigned: a port below the range wraps far above its length.
    return static_cast<std::uint16_t>(port - first) <= static_cast<std::uint16_t>(last - first);
  }
};

// A device on the I/O bus: it says which ports it answers, and the bus hands
// it the reads and writes of those ports and no others.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  // Fixed for the device's life: the bus asks once, when it is connected.
  virtual std::span<const PortRange> Ports() const = 0;
  virtual std::uint8_t In(std::uint16_t port) = 0;
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
};

// A device that must know before the software changes its memory: the bus
// tells it of every store, and of every block taken, which the software may
// write, with the window's first byte, the offset into it and the size.
class MemoryWatch {
 public:
  virtual ~MemoryWatch() = default;
  virtual void BeforeWrite(const std::uint8_t* window, std::size_t offset, std::size_t size) = 0;
};

// Memory a device puts on the bus at a real address: the bytes are the
// device's, the bus reaches them in place.
struct MemoryWindow {
  std::uint32_t base;  // linear address: segment * 16 + offset
  std::span<std::uint8_t> bytes;
  MemoryWatch* watch = nullptr;
};

}  // namespace platform
