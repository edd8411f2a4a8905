// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/dos/file_system.h"
#include "platform/time/timeline.h"

namespace platform {

class Machine;

// Ends the process: thrown by DOS's terminate, caught at the program's entry,
// which returns the code. Nothing on the way cleans up.
struct ProgramExit {
  int code;
};

// The time of day as DOS's clock service hands it over.
struct DosTime {
  std::uint8_t hours = 0;
  std::uint8_t minutes = 0;
  std::uint8_t seconds = 0;
  std::uint8_t hundredths = 0;
};

// DOS, as far as the program's run time calls it: files on the host's disk,
// the time of day, standard output and the end of the process.
class Dos {
 public:
  Dos(Bios& bios, Timeline& timeline, Nanos timeOfDayAtStart)
      : bios_(bios), timeline_(timeline), timeOfDayAtStart_(timeOfDayAtStart) {}

  // Interrupt 21h: create (3Ch), open (3Dh), close (3Eh), read (3Fh), write
  // (40h), delete (41h), and the length of an open file (42h to its end).
  // Each takes the machine time of kServiceCosts; a write's bytes are paid
  // for by the run time, one by one, as the program writes them.
  FileSystem::Opened Create(std::string_view name);
  FileSystem::Opened Open(std::string_view name);
  int Close(int handle);
  FileSystem::Transferred Read(int handle, std::span<std::uint8_t> bytes);
  FileSystem::Transferred Write(int handle, std::span<const std::uint8_t> bytes);
  FileSystem::Length FileLength(int handle);
  int Delete(std::string_view name);

  // AH=2Ch.
  DosTime GetTime() const;

  // Handle 1, the console: on the text screen through the BIOS, and on the
  // host's terminal for whoever started the run.
  void WriteStandardOutput(std::string_view text);

  // AH=4Ch: what is pending on the terminal goes out, then the process ends.
  [[noreturn]] void Terminate(int code);

 private:
  // What the host lends DOS, which it attaches through the machine.
  friend class Machine;
  // Without a disk every file call fails as a drive that is not ready.
  void AttachDisk(FileSystem* disk) { disk_ = disk; }
  void SetHostTerminal(std::ostream* out) { hostTerminal_ = out; }

  Bios& bios_;
  Timeline& timeline_;
  Nanos timeOfDayAtStart_;
  FileSystem* disk_ = nullptr;
  // Handles open for writing: closing one writes back what was buffered.
  std::vector<int> writing_;
  std::ostream* hostTerminal_ = nullptr;
};

}  // namespace platform
