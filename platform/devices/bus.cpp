// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/devices/bus.h"

#include <stdexcept>
#include <string>

#include "platform/devices/memory_map.h"

namespace platform {
namespace {

// Takes the software's port and memory accesses to the connected device or mapped window that
// answers them. Each access passes through Enter before the lookup, so events that fall due have
// run by the time a device or byte is touched. Connect and Map refuse overlaps, which leaves at
// most one owner for an address. A port without an owner reads FFh and ignores writes, while
// memory without one throws.
[[noreturn]] void NoMemoryAt(std::uint16_t segment, std::uint16_t offset, std::size_t width) {
  throw std::out_of_range("the machine has no memory at " + std::to_string(segment) + ":" +
                          std::to_string(offset) + " for " + std::to_string(width) + " bytes");
}

// The ranges are half open, so neighbours do not overlap: 60h and 61h, one byte each, fail the
// test because 61h < 60h + 1 is false.
bool Overlap(std::uint32_t firstA, std::size_t sizeA, std::uint32_t firstB, std::size_t sizeB) {
  return firstA < firstB + sizeB && firstB < firstA + sizeA;
}

}  // namespace

Bus::Bus(Timeline& timeline) : timeline_(timeline) {
  // The window refers to the member array itself, so bytes changed through BiosData() are what bus
  // reads see.
  Map({memory::kBiosDataSegment * 16u, biosData_});
}

void Bus::Connect(PortDevice& device) {
  for (const PortRange& range : device.Ports()) {
    for (const ConnectedPorts& connected : ports_) {
      // `last` is inclusive, hence the + 1: a range from 60h to 60h has size 1.
      if (Overlap(range.first, range.last - range.first + 1u, connected.range.first,
                  connected.range.last - connected.range.first + 1u)) {
        throw std::logic_error("two devices answer port " + std::to_string(range.first));
      }
    }
    // Only the pointer is kept, so the device must outlive its use through the bus.
    ports_.push_back({range, &device});
  }
}

void Bus::Map(MemoryWindow window) {
  for (const MemoryWindow& mapped : windows_) {
    if (Overlap(window.base, window.bytes.size(), mapped.base, mapped.bytes.size())) {
      throw std::logic_error("two memory windows at address " + std::to_string(window.base));
    }
  }
  windows_.push_back(window);
}

std::uint8_t Bus::In(std::uint16_t port) {
  Enter(Port(port, true));
  PortDevice* device = DeviceAt(port);
  const std::uint8_t value = device ? device->In(port) : 0xFF;  // nothing answers: it floats high
  if (observer_) observer_->OnPortRead(port, value, timeline_.Now());
  return value;
}

void Bus::Out(std::uint16_t port, std::uint8_t value) {
  Enter(Port(port, false));
  // The observer hears of the write before the device acts on it, so a trace shows it ahead of any
  // port access the device's reaction leads to.
  if (observer_) observer_->OnPortWrite(port, value, timeline_.Now());
  if (PortDevice* device = DeviceAt(port)) device->Out(port, value);
}

std::uint8_t* Bus::Locate(std::uint16_t segment, std::uint16_t offset, std::size_t width,
                          bool forWrite) {
  const std::uint32_t linear = static_cast<std::uint32_t>(segment) * 16 + offset;
  for (const MemoryWindow& window : windows_) {
    // Unsigned: an address below the window wraps far above its size.
    const std::size_t into = linear - window.base;
    // The whole width must fit in one window: 2 bytes at the last byte of a window are refused
    // even if another window follows directly.
    if (into < window.bytes.size() && width <= window.bytes.size() - into) {
      // Told before the write, the watch can still see the old bytes.
      if (forWrite && window.watch) window.watch->BeforeWrite(window.bytes.data(), into, width);
      return window.bytes.data() + into;
    }
  }
  NoMemoryAt(segment, offset, width);
}

std::uint8_t Bus::ReadByte(std::uint16_t segment, std::uint16_t offset) {
  Enter(Memory(segment, offset, true));
  return *Locate(segment, offset, 1, false);
}

std::uint16_t Bus::ReadWord(std::uint16_t segment, std::uint16_t offset) {
  Enter(Memory(segment, offset, true));
  // Both bytes are located together and count as one access, low byte first; the offset may be
  // odd.
  const std::uint8_t* p = Locate(segment, offset, 2, false);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void Bus::WriteByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  Enter(Memory(segment, offset, false));
  *Locate(segment, offset, 1, true) = value;
}

void Bus::WriteWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  Enter(Memory(segment, offset, false));
  std::uint8_t* p = Locate(segment, offset, 2, true);
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

std::span<std::uint8_t> Bus::Block(std::uint16_t segment, std::uint16_t offset, std::size_t size) {
  // A block is read or written: for the watchdog's report, a read; for the
  // memory's watch, a write.
  Enter(Memory(segment, offset, true));
  // Whatever the caller then does through the span is neither timed nor counted, and the watch
  // hears of the full size once, in advance.
  return {Locate(segment, offset, size, true), size};
}

}  // namespace platform
