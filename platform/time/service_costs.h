// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/time/time.h"

namespace platform {

// What the services the program calls took on the PC it was made for: a
// 486DX at 33 MHz with DOS 5 and an IDE hard disk of about 1991 (15 ms
// average seek, 3,600 rpm, about 1 MB/s off the platter), without a disk
// cache. The machine spends this much machine time in each call, on either
// clock, while the timer, the music and the display go on, so what was
// visible on that PC while the program worked is visible here.
//
// The figures are estimates from those parts, not measurements of one
// machine:
// - A call into DOS or the BIOS costs its instructions at about 30 MIPS and
//   its slow ISA video memory; a few microseconds to tens of microseconds.
// - Work on the disk costs seeks and rotations: a directory entry or the FAT
//   read or written back is one seek and half a turn or more, 15-35 ms.
struct ServiceCosts {
  // The run time's write of one byte to a file of bytes: DOS function 40h
  // with one byte, copied into DOS's sector buffer (about 1,700 instructions).
  // The sectors go to the disk as they fill, which this figure includes.
  Nanos writeByte;
  // Function 3Ch: the directory searched and a new entry made on the disk.
  Nanos createFile;
  // Function 3Eh after writing: the last sector, the FAT and the directory
  // entry written back.
  Nanos closeWrittenFile;
  // Function 3Eh after reading: nothing to write back.
  Nanos closeReadFile;
  // Function 3Dh: the directory searched.
  Nanos openFile;
  // Function 3Fh: a seek, then the sectors at the disk's transfer rate.
  Nanos readStart;
  Nanos readPerKibibyte;
  // Function 41h: the directory entry and the FAT written back.
  Nanos deleteFile;
  // Interrupt 10h, functions 09h and 0Eh: one character into text memory.
  Nanos biosCharacter;
};

inline constexpr ServiceCosts kServiceCosts{
    .writeByte = 55 * kNanosPerMicrosecond,
    .createFile = 25 * kNanosPerMillisecond,
    .closeWrittenFile = 35 * kNanosPerMillisecond,
    .closeReadFile = 500 * kNanosPerMicrosecond,
    .openFile = 12 * kNanosPerMillisecond,
    .readStart = 20 * kNanosPerMillisecond,
    .readPerKibibyte = 1 * kNanosPerMillisecond,
    .deleteFile = 25 * kNanosPerMillisecond,
    .biosCharacter = 30 * kNanosPerMicrosecond,
};

}  // namespace platform
