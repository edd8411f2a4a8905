#include "platform/devices/bus.h"

#include <stdexcept>
#include <string>

#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"

namespace platform {
namespace {

[[noreturn]] void NoMemoryAt(std::uint16_t segment, std::uint16_t offset, std::size_t width) {
  throw std::out_of_range("the machine has no memory at " + std::to_string(segment) + ":" +
                          std::to_string(offset) + " for " + std::to_string(width) + " bytes");
}

}  // namespace

Bus::Bus(Timeline& timeline, Vga& vga)
    : timeline_(timeline),
      vga_(vga),
      windows_{Window{memory::kGraphicsSegment * 16u, vga.GraphicsWindow()},
               Window{memory::kTextSegment * 16u, vga.TextWindow()},
               Window{memory::kBiosDataSegment * 16u, biosData_}} {}

std::uint8_t Bus::In(std::uint16_t port) {
  timeline_.BeforeAccess();
  const std::uint8_t value = ReadPort(port);
  if (observer_) observer_->OnPortRead(port, value, timeline_.Now());
  return value;
}

std::uint8_t Bus::ReadPort(std::uint16_t port) {
  if (Vga::Decodes(port)) return vga_.In(port);
  if (port == ports::kOplIndex || port == ports::kOplData) {
    return chip_ ? chip_->ReadPort(port, timeline_.Now()) : 0xFF;
  }
  return 0xFF;  // nothing answers: the bus floats high
}

void Bus::Out(std::uint16_t port, std::uint8_t value) {
  timeline_.BeforeAccess();
  if (observer_) observer_->OnPortWrite(port, value, timeline_.Now());
  if (Vga::Decodes(port)) {
    vga_.Out(port, value);
  } else if (port == ports::kOplIndex || port == ports::kOplData) {
    if (chip_) chip_->WritePort(port, value, timeline_.Now());
  }
}

Vga& Bus::ProgramVga() {
  timeline_.BeforeAccess();
  return vga_;
}

std::uint8_t* Bus::Locate(std::uint16_t segment, std::uint16_t offset, std::size_t width) {
  const std::uint32_t linear = static_cast<std::uint32_t>(segment) * 16 + offset;
  for (const Window& window : windows_) {
    // Unsigned: an address below the window wraps far above its size.
    const std::size_t into = linear - window.base;
    if (into < window.bytes.size() && width <= window.bytes.size() - into) {
      return window.bytes.data() + into;
    }
  }
  NoMemoryAt(segment, offset, width);
}

std::uint8_t Bus::ReadByte(std::uint16_t segment, std::uint16_t offset) {
  timeline_.BeforeAccess();
  return *Locate(segment, offset, 1);
}

std::uint16_t Bus::ReadWord(std::uint16_t segment, std::uint16_t offset) {
  timeline_.BeforeAccess();
  const std::uint8_t* p = Locate(segment, offset, 2);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void Bus::WriteByte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  timeline_.BeforeAccess();
  *Locate(segment, offset, 1) = value;
}

void Bus::WriteWord(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  timeline_.BeforeAccess();
  std::uint8_t* p = Locate(segment, offset, 2);
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

std::span<std::uint8_t> Bus::Block(std::uint16_t segment, std::uint16_t offset, std::size_t size) {
  timeline_.BeforeAccess();
  return {Locate(segment, offset, size), size};
}

}  // namespace platform
