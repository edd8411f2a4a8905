// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/libraries/runtime/random.h"

namespace platform {

// The numbers of the run time's error report: the file calls' own
// (platform/dos/file_system.h), and these.
namespace error {
inline constexpr int kDiskRead = 100;  // a read that delivers fewer bytes than asked
inline constexpr int kHeapOverflow = 203;
inline constexpr int kBreak = 255;
}  // namespace error

// "Runtime error NNN at XXXX:YYYY.\r\n": the location names the call site in
// the program and is the same in every run of one build.
std::string RuntimeErrorReport(int code, const std::source_location& where);

// A file of bytes: written one byte at a time through a buffer, read in blocks.
struct FileHandle {
  int handle = -1;
  bool writing = false;
  std::string name;
  std::vector<std::uint8_t> buffer;
};

// Heap block handed out by GetMem.
using HeapBlock = std::uint8_t*;

// The run-time library linked into the program: random numbers, block copy,
// files over DOS, the heap, and the end of the process with its error report.
class Runtime {
 public:
  using Where = std::source_location;

  // `fixedSeed`, when set, is what Randomize takes instead of the time of day.
  Runtime(Dos& dos, Timeline& timeline, std::optional<std::uint32_t> fixedSeed,
          std::size_t heapBytes)
      : dos_(dos), timeline_(timeline), fixedSeed_(fixedSeed), heapBytes_(heapBytes) {}

  // Random numbers: a 32-bit linear congruential generator.
  void Randomize();  // from the time of day, or the host's fixed seed
  std::uint16_t Random(std::uint16_t n) { return random::Draw(seed_, n); }
  std::uint32_t RandSeed() const { return seed_; }
  void SetRandSeed(std::uint32_t seed) { seed_ = seed; }

  // Block byte copy with a 16-bit count.
  static void Move(const void* source, void* destination, std::uint16_t count);

  // Files by name, relative to the current directory (runtime_files.cpp).
  // Every failure but the open for reading ends the process with the report.
  FileHandle Rewrite(std::string_view name, Where where = Where::current());
  void WriteByte(FileHandle& file, std::uint8_t value, Where where = Where::current());
  void Close(FileHandle& file, Where where = Where::current());
  // The outcome is returned instead of being fatal; IoResult() has the number.
  std::optional<FileHandle> Reset(std::string_view name);
  int IoResult() const { return ioResult_; }
  std::uint32_t FileSize(FileHandle& file, Where where = Where::current());
  void BlockRead(FileHandle& file, void* destination, std::uint16_t count,
                 Where where = Where::current());
  void Erase(std::string_view name, Where where = Where::current());

  // Heap blocks with a 16-bit size.
  HeapBlock GetMem(std::uint16_t size, Where where = Where::current());
  void FreeMem(HeapBlock block, std::uint16_t size);
  std::size_t HeapInUse() const { return heapInUse_; }

  [[noreturn]] void Halt(int code);
  // Writes the error report to standard output and ends the process.
  [[noreturn]] void RunError(int code, Where where);

 private:
  void FlushBuffer(FileHandle& file, Where where);

  Dos& dos_;
  Timeline& timeline_;
  std::optional<std::uint32_t> fixedSeed_;
  std::size_t heapBytes_;
  std::uint32_t seed_ = 0;
  int ioResult_ = 0;
  std::size_t heapInUse_ = 0;
  // Blocks still handed out; the end of the process gives them all back.
  std::vector<std::unique_ptr<std::uint8_t[]>> heapBlocks_;
};

}  // namespace platform
