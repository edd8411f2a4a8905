// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libraries/runtime/runtime.h"
#include "platform/time/service_costs.h"

namespace platform {
namespace {

// The run time's file buffer, as large as a disk record.
constexpr std::size_t kFileBufferBytes = 128;

}  // namespace

// Creates the file and sets it up for buffered writing: WriteByte fills the buffer and FlushBuffer
// hands it to DOS. Close must follow, or the last bytes, up to 127 of them, stay unwritten.
FileHandle Runtime::Rewrite(std::string_view name, Where where) {
  const FileSystem::Opened opened = dos_.Create(name);
  if (opened.error != 0) RunError(opened.error, where);
  FileHandle file;
  file.handle = opened.handle;
  file.writing = true;
  file.name = std::string(name);
  file.buffer.reserve(kFileBufferBytes);
  return file;
}

void Runtime::FlushBuffer(FileHandle& file, Where where) {
  const FileSystem::Transferred written = dos_.Write(file.handle, file.buffer);
  // Compared before the clear, which would make the size 0.
  const bool whole = written.bytes == file.buffer.size();
  file.buffer.clear();
  if (written.error != 0) RunError(written.error, where);
  // DOS takes what fits and says how much: the rest is a write error.
  if (!whole) RunError(error::kDiskWrite, where);
}

void Runtime::WriteByte(FileHandle& file, std::uint8_t value, Where where) {
  // On the PC each byte went to DOS by itself; what that took is spent here.
  timeline_.WaitFor(kServiceCosts.writeByte);
  file.buffer.push_back(value);
  // The 128th byte sends the block on, so a disk error is reported at the call site of the byte
  // that fills the buffer, whichever byte did not fit.
  if (file.buffer.size() >= kFileBufferBytes) FlushBuffer(file, where);
}

void Runtime::Close(FileHandle& file, Where where) {
  if (file.handle < 0) return;
  if (file.writing) FlushBuffer(file, where);
  const int handle = file.handle;
  // Reset before DOS is asked, so that a second Close returns at the top and the handle is not
  // closed twice.
  file.handle = -1;
  if (const int failure = dos_.Close(handle); failure != 0) RunError(failure, where);
}

// Each call overwrites ioResult_, with 0 on success. The handle's writing flag stays false, so
// Close has nothing to flush.
std::optional<FileHandle> Runtime::Reset(std::string_view name) {
  const FileSystem::Opened opened = dos_.Open(name);
  ioResult_ = opened.error;
  if (opened.error != 0) return std::nullopt;
  FileHandle file;
  file.handle = opened.handle;
  file.name = std::string(name);
  return file;
}

std::uint32_t Runtime::FileSize(FileHandle& file, Where where) {
  const FileSystem::Length length = dos_.FileLength(file.handle);
  if (length.error != 0) RunError(length.error, where);
  return length.bytes;
}

void Runtime::BlockRead(FileHandle& file, void* destination, std::uint16_t count, Where where) {
  const FileSystem::Transferred read =
      dos_.Read(file.handle, {static_cast<std::uint8_t*>(destination), count});
  if (read.error != 0) RunError(read.error, where);
  // A file that ends inside the block is fatal too: 60 bytes for a count of 128 end the run with
  // kDiskRead.
  if (read.bytes < count) RunError(error::kDiskRead, where);
}

void Runtime::Erase(std::string_view name, Where where) {
  if (const int failure = dos_.Delete(name); failure != 0) RunError(failure, where);
}

}  // namespace platform
