// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libraries/runtime/runtime.h"

#include <algorithm>
#include <cstring>

namespace platform {

void Runtime::Randomize() {
  if (fixedSeed_) {
    seed_ = *fixedSeed_;
    return;
  }
  // The time of day packed the way the clock service hands it over in CX:DX.
  const DosTime t = dos_.GetTime();
  seed_ = static_cast<std::uint32_t>(t.hours) << 24 | static_cast<std::uint32_t>(t.minutes) << 16 |
          static_cast<std::uint32_t>(t.seconds) << 8 | t.hundredths;
}

void Runtime::Move(const void* source, void* destination, std::uint16_t count) {
  std::memmove(destination, source, count);
}

HeapBlock Runtime::GetMem(std::uint16_t size, Where where) {
  if (size > heapBytes_ - heapInUse_) RunError(error::kHeapOverflow, where);
  heapInUse_ += size;
  heapBlocks_.push_back(std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size));
  return heapBlocks_.back().get();
}

void Runtime::FreeMem(HeapBlock block, std::uint16_t size) {
  if (block == nullptr || size == 0) return;
  const auto owned = std::find_if(heapBlocks_.begin(), heapBlocks_.end(),
                                  [block](const auto& b) { return b.get() == block; });
  if (owned == heapBlocks_.end()) return;
  heapInUse_ -= size;
  heapBlocks_.erase(owned);
}

void Runtime::Halt(int code) { dos_.Terminate(code); }

void Runtime::RunError(int code, Where where) {
  // Standard output is the console: the report shows on the text screen, and
  // on the host's terminal for whoever started the run.
  dos_.WriteStandardOutput(RuntimeErrorReport(code, where));
  dos_.Terminate(code);
}

}  // namespace platform
