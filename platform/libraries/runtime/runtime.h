#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/libraries/runtime/random.h"

namespace platform {

class Machine;

// Ends the process: thrown by Halt and by the fatal error report, caught at
// the program's entry, which returns the code. Nothing on the way cleans up.
struct ProgramExit {
  int code;
};

// The numbers of the run time's error report.
namespace error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskRead = 100;
inline constexpr int kDiskWrite = 101;
inline constexpr int kWriteProtected = 150;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kBreak = 255;
}  // namespace error

// The host's failure, as the number the run time reports for it.
int DosErrorFromErrno(int hostErrno, bool writing);

// "Runtime error NNN at XXXX:YYYY.\r\n": the location names the call site in
// the program and is the same in every run of one build.
std::string RuntimeErrorReport(int code, const std::source_location& where);

// A file of bytes: written one byte at a time through a buffer, read in blocks.
struct FileHandle {
  int fd = -1;
  bool writing = false;
  std::string name;
  std::vector<std::uint8_t> buffer;
};

// Heap block handed out by GetMem.
using HeapBlock = std::uint8_t*;

// The run-time library beneath the program.
class Runtime {
 public:
  using Where = std::source_location;

  explicit Runtime(Machine& machine);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Random numbers: a 32-bit linear congruential generator.
  void Randomize();  // from the time of day, or the host's fixed seed
  std::uint16_t Random(std::uint16_t n) { return random::Draw(seed_, n); }
  std::uint32_t RandSeed() const { return seed_; }
  void SetRandSeed(std::uint32_t seed) { seed_ = seed; }

  // Block byte copy with a 16-bit count.
  static void Move(const void* source, void* destination, std::uint16_t count);

  // Files by name, relative to the current directory. Every failure but the
  // open for reading ends the process with the error report.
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
  // Removes the files this run created that still stand under their names
  // (the host's way out when the window closes or Ctrl+C is pressed).
  void RemoveFilesCreatedByThisRun();

  // Heap blocks with a 16-bit size.
  HeapBlock GetMem(std::uint16_t size, Where where = Where::current());
  void FreeMem(HeapBlock block, std::uint16_t size);
  std::size_t HeapInUse() const { return heapInUse_; }

  [[noreturn]] void Halt(int code);
  // Writes the error report to standard output and ends the process.
  [[noreturn]] void RunError(int code, Where where);

  // Where standard output goes on the host (the terminal, or a test's buffer).
  void SetStandardOutput(std::ostream* out) { standardOutput_ = out; }

 private:
  struct CreatedFile {
    std::string name;
    dev_t device;
    ino_t inode;
    int heldFd;
  };
  void ForgetCreated(const std::string& name);
  void FlushBuffer(FileHandle& file, Where where);
  const CreatedFile* FindCreated(std::string_view name) const;

  Machine& machine_;
  std::uint32_t seed_ = 0;
  int directoryFd_ = -1;
  int ioResult_ = 0;
  std::vector<CreatedFile> created_;
  std::size_t heapInUse_ = 0;
  // Blocks still handed out; the end of the process gives them all back.
  std::vector<std::unique_ptr<std::uint8_t[]>> heapBlocks_;
  std::ostream* standardOutput_ = nullptr;
};

}  // namespace platform
