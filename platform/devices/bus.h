#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/devices/memory_map.h"
#include "platform/devices/opl/opl_chip.h"
#include "platform/devices/vga/vga.h"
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
// to the hardware: the I/O ports and the memory map. Every access first lets
// the timeline catch up, so whatever fell due before it has happened, in
// order, and a stop the host asked for ends the run here.
class Bus {
 public:
  Bus(Timeline& timeline, Vga& vga);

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

  // The BIOS programs the adapter's mode and cursor through this, after the
  // same catch-up as any access.
  Vga& ProgramVga();

  void AttachChip(OplChip* chip) { chip_ = chip; }
  void AttachPortObserver(PortObserver* observer) { observer_ = observer; }

  // The bus seen from outside the machine, without an access: for the BIOS's
  // own start and for the hosts and tests that look on.
  std::span<std::uint8_t> BiosData() { return biosData_; }

 private:
  std::uint8_t ReadPort(std::uint16_t port);
  std::uint8_t* Locate(std::uint16_t segment, std::uint16_t offset, std::size_t width);

  // The memory map: the video memory first, which the program reaches most.
  struct Window {
    std::uint32_t base;
    std::span<std::uint8_t> bytes;
  };

  Timeline& timeline_;
  Vga& vga_;
  OplChip* chip_ = nullptr;
  PortObserver* observer_ = nullptr;
  std::array<std::uint8_t, memory::kBiosDataSize> biosData_{};
  std::array<Window, 3> windows_;
};

}  // namespace platform
