// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/memory_disk.h"

#include <algorithm>

namespace hosts::web {
namespace {

namespace error = platform::error;
// DOS's number for a handle that is not open.
constexpr int kInvalidHandle = 6;
// A handle counts from 5, after DOS's standard ones, as on the PC.
constexpr int kFirstHandle = 5;

}  // namespace

// A handle is its slot's index plus 5, so handle 7 is handles_[2]. Null stands for a number
// outside the table and for a closed slot alike; the methods that take a handle answer it with
// kInvalidHandle. The pointer goes into handles_, so it must not be kept across OpenHandle, which
// may grow the vector.
MemoryDisk::OpenFile* MemoryDisk::Find(int handle) {
  const int index = handle - kFirstHandle;
  if (index < 0 || static_cast<std::size_t>(index) >= handles_.size()) return nullptr;
  OpenFile& file = handles_[static_cast<std::size_t>(index)];
  return file.open ? &file : nullptr;
}

// Reuses the first closed slot before growing the table: with 5, 6 and 7 open, closing 6 makes 6
// the next handle given out.
MemoryDisk::Opened MemoryDisk::OpenHandle(std::string name) {
  auto free =
      std::find_if(handles_.begin(), handles_.end(), [](const OpenFile& f) { return !f.open; });
  if (free == handles_.end()) {
    // Slots are never removed, so reaching this with a full table means that 15 files are open,
    // handles 5 to 19.
    if (handles_.size() >= kMaxOpenFiles) return {-1, error::kTooManyOpenFiles};
    free = handles_.insert(handles_.end(), OpenFile{});
  }
  *free = OpenFile{std::move(name), 0, true};
  return {kFirstHandle + static_cast<int>(free - handles_.begin()), 0};
}

MemoryDisk::Opened MemoryDisk::Create(std::string_view name) {
  const Opened opened = OpenHandle(std::string(name));
  // Emptied only once a handle is granted: a Create refused for want of handles leaves an existing
  // file's bytes alone.
  if (opened.error == 0) files_[std::string(name)].clear();
  return opened;
}

MemoryDisk::Opened MemoryDisk::Open(std::string_view name) {
  if (files_.find(name) == files_.end()) return {-1, error::kFileNotFound};
  return OpenHandle(std::string(name));
}

MemoryDisk::Transferred MemoryDisk::Write(int handle, std::span<const std::uint8_t> bytes) {
  OpenFile* file = Find(handle);
  if (!file) return {0, kInvalidHandle};
  // A file deleted while still open comes back when written to.
  std::vector<std::uint8_t>& data = files_[file->name];
  // Grows the file but never shortens it: 4 bytes written at position 8 of a 10-byte file make it
  // 12 long. Any gap before the position is filled with zeros.
  if (data.size() < file->position + bytes.size()) data.resize(file->position + bytes.size());
  std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(file->position));
  file->position += bytes.size();
  return {bytes.size(), 0};
}

MemoryDisk::Transferred MemoryDisk::Read(int handle, std::span<std::uint8_t> bytes) {
  OpenFile* file = Find(handle);
  if (!file) return {0, kInvalidHandle};
  const auto found = files_.find(file->name);
  // The handle outlives a deleted file, which then reads as empty rather than as an error.
  if (found == files_.end()) return {0, 0};
  const std::vector<std::uint8_t>& data = found->second;
  // The end of the file is a short count, not an error: at position 90 of 100 bytes, a 64-byte
  // buffer gets 10, and the next read gets 0.
  const std::size_t available = data.size() > file->position ? data.size() - file->position : 0;
  const std::size_t count = std::min(available, bytes.size());
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(file->position), count, bytes.begin());
  file->position += count;
  return {count, 0};
}

MemoryDisk::Length MemoryDisk::FileLength(int handle) {
  OpenFile* file = Find(handle);
  if (!file) return {0, kInvalidHandle};
  const auto found = files_.find(file->name);
  return {found == files_.end() ? 0u : static_cast<std::uint32_t>(found->second.size()), 0};
}

int MemoryDisk::Close(int handle) {
  OpenFile* file = Find(handle);
  if (!file) return kInvalidHandle;
  // The slot stays in place, since erasing it would renumber the handles after it.
  file->open = false;
  return 0;
}

int MemoryDisk::Delete(std::string_view name) {
  const auto found = files_.find(name);
  if (found == files_.end()) return error::kFileNotFound;
  // Open handles hold the name, not the data, so they stay open and valid.
  files_.erase(found);
  return 0;
}

}  // namespace hosts::web
