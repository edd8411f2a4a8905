#include "platform/libraries/runtime/runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/machine/machine.h"

namespace platform {
namespace {

// The run time's file buffer, as large as a disk record.
constexpr std::size_t kFileBufferBytes = 128;

std::uint16_t LocationSegment(std::string_view file) {
  // The source file's own name, not its path, so every build directory and
  // every run of one build name a call site alike (FNV-1a folded to 16 bits).
  const auto slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (char c : file) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>(hash ^ (hash >> 16));
}

// When the process has run out of descriptors (too many open files), the
// undefined-behaviour checker's test of a call target needs one itself and
// fails; the report must still go out, so that check is left out here.
__attribute__((no_sanitize("vptr"))) void WriteReport(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
}

}  // namespace

int DosErrorFromErrno(int hostErrno, bool writing) {
  switch (hostErrno) {
    case ENOENT:
      return error::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return error::kTooManyOpenFiles;
    case EROFS:
      return error::kWriteProtected;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return error::kDiskWrite;
    case EIO:
    case ENXIO:
    case ENODEV:
      return writing ? error::kDiskWrite : error::kDriveNotReady;
    default:
      // Permissions, a link where a file should be, a directory of that name:
      // the file cannot be had, which is an access denied.
      return error::kAccessDenied;
  }
}

std::string RuntimeErrorReport(int code, const std::source_location& where) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", code,
                LocationSegment(where.file_name()), static_cast<unsigned>(where.line() & 0xFFFF));
  return text;
}

Runtime::Runtime(Machine& machine) : machine_(machine), standardOutput_(&std::cout) {
  directoryFd_ = open(machine_.config().currentDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd_ < 0) {
    throw std::runtime_error("cannot use '" + machine_.config().currentDirectory +
                             "' as the current directory: " + std::strerror(errno));
  }
}

Runtime::~Runtime() {
  for (const CreatedFile& file : created_) {
    if (file.heldFd >= 0) close(file.heldFd);
  }
  if (directoryFd_ >= 0) close(directoryFd_);
}

void Runtime::ForgetCreated(const std::string& name) {
  std::erase_if(created_, [&](const CreatedFile& file) {
    if (file.name != name) return false;
    if (file.heldFd >= 0) close(file.heldFd);
    return true;
  });
}

// --- Random numbers ----------------------------------------------------------

void Runtime::Randomize() {
  const MachineConfig& config = machine_.config();
  if (config.fixedSeed) {
    seed_ = config.seed;
    return;
  }
  // The DOS time of day: hours, minutes, seconds and hundredths, packed the
  // way the clock service hands them over in CX:DX.
  const Nanos t = (config.timeOfDayAtStart + machine_.Now()) % (24 * 3600 * kNanosPerSecond);
  const auto hundredths = static_cast<std::uint32_t>(t / (kNanosPerSecond / 100));
  const std::uint32_t hours = hundredths / 360000 % 24;
  const std::uint32_t minutes = hundredths / 6000 % 60;
  const std::uint32_t seconds = hundredths / 100 % 60;
  const std::uint32_t fraction = hundredths % 100;
  seed_ = hours << 24 | minutes << 16 | seconds << 8 | fraction;
}

void Runtime::Move(const void* source, void* destination, std::uint16_t count) {
  std::memmove(destination, source, count);
}

// --- Files -----------------------------------------------------------------

const Runtime::CreatedFile* Runtime::FindCreated(std::string_view name) const {
  for (const CreatedFile& file : created_) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

FileHandle Runtime::Rewrite(std::string_view name, Where where) {
  machine_.BeginOperation();
  const std::string path(name);
  // Never through a symbolic link: in a directory others can write to, a link
  // of this name would make the program truncate whatever it points at.
  const int fd = openat(directoryFd_, path.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) RunError(DosErrorFromErrno(errno, true), where);
  struct stat status {};
  fstat(fd, &status);
  ForgetCreated(path);
  // Holding the file open keeps its inode from being reused by a file that
  // takes the name later, so the identity check on reading back is sound.
  created_.push_back(CreatedFile{path, status.st_dev, status.st_ino, dup(fd)});
  FileHandle file;
  file.fd = fd;
  file.writing = true;
  file.name = path;
  file.buffer.reserve(kFileBufferBytes);
  return file;
}

void Runtime::FlushBuffer(FileHandle& file, Where where) {
  std::size_t done = 0;
  while (done < file.buffer.size()) {
    const ssize_t n = write(file.fd, file.buffer.data() + done, file.buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.buffer.clear();
      RunError(DosErrorFromErrno(errno, true), where);
    }
    if (n == 0) {
      file.buffer.clear();
      RunError(error::kDiskWrite, where);
    }
    done += static_cast<std::size_t>(n);
  }
  file.buffer.clear();
}

void Runtime::WriteByte(FileHandle& file, std::uint8_t value, Where where) {
  file.buffer.push_back(value);
  if (file.buffer.size() >= kFileBufferBytes) FlushBuffer(file, where);
}

void Runtime::Close(FileHandle& file, Where where) {
  machine_.BeginOperation();
  if (file.fd < 0) return;
  if (file.writing) FlushBuffer(file, where);
  const int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0 && errno != EINTR) RunError(DosErrorFromErrno(errno, file.writing), where);
}

std::optional<FileHandle> Runtime::Reset(std::string_view name) {
  machine_.BeginOperation();
  const std::string path(name);
  const int fd = openat(directoryFd_, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ioResult_ = DosErrorFromErrno(errno, false);
    return std::nullopt;
  }
  // A file this run wrote is read back only if the name still leads to it: a
  // file or a link put there in between is not the one that was written.
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    ioResult_ = error::kAccessDenied;
    return std::nullopt;
  }
  if (const CreatedFile* mine = FindCreated(path);
      mine && (mine->device != status.st_dev || mine->inode != status.st_ino)) {
    close(fd);
    ioResult_ = error::kFileNotFound;
    return std::nullopt;
  }
  ioResult_ = 0;
  FileHandle file;
  file.fd = fd;
  file.name = path;
  return file;
}

std::uint32_t Runtime::FileSize(FileHandle& file, Where where) {
  machine_.BeginOperation();
  struct stat status {};
  if (fstat(file.fd, &status) != 0) RunError(DosErrorFromErrno(errno, false), where);
  return static_cast<std::uint32_t>(status.st_size);
}

void Runtime::BlockRead(FileHandle& file, void* destination, std::uint16_t count, Where where) {
  machine_.BeginOperation();
  auto* out = static_cast<std::uint8_t*>(destination);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = read(file.fd, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RunError(DosErrorFromErrno(errno, false), where);
    if (n == 0) RunError(error::kDiskRead, where);
    done += static_cast<std::size_t>(n);
  }
}

void Runtime::Erase(std::string_view name, Where where) {
  machine_.BeginOperation();
  const std::string path(name);
  // Removes the name only: a link is unlinked, never what it points to.
  if (unlinkat(directoryFd_, path.c_str(), 0) != 0) RunError(DosErrorFromErrno(errno, true), where);
  ForgetCreated(path);
}

void Runtime::RemoveFilesCreatedByThisRun() {
  for (const CreatedFile& file : created_) {
    struct stat status {};
    if (fstatat(directoryFd_, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        status.st_dev == file.device && status.st_ino == file.inode) {
      unlinkat(directoryFd_, file.name.c_str(), 0);
    }
    if (file.heldFd >= 0) close(file.heldFd);
  }
  created_.clear();
}

// --- Heap ------------------------------------------------------------------

HeapBlock Runtime::GetMem(std::uint16_t size, Where where) {
  machine_.BeginOperation();
  if (size > machine_.config().heapBytes - heapInUse_) RunError(error::kHeapOverflow, where);
  heapInUse_ += size;
  heapBlocks_.push_back(std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size));
  return heapBlocks_.back().get();
}

void Runtime::FreeMem(HeapBlock block, std::uint16_t size) {
  machine_.BeginOperation();
  if (block == nullptr || size == 0) return;
  const auto owned = std::find_if(heapBlocks_.begin(), heapBlocks_.end(),
                                  [block](const auto& b) { return b.get() == block; });
  if (owned == heapBlocks_.end()) return;
  heapInUse_ -= size;
  heapBlocks_.erase(owned);
}

// --- Ending ----------------------------------------------------------------

void Runtime::Halt(int code) {
  if (standardOutput_) WriteReport(*standardOutput_, {});
  throw ProgramExit{code};
}

void Runtime::RunError(int code, Where where) {
  const std::string report = RuntimeErrorReport(code, where);
  // Standard output is the console: the report shows on the text screen, and
  // on the host's terminal for whoever started the run.
  for (char c : report) machine_.bios().WriteTeletype(static_cast<std::uint8_t>(c));
  if (standardOutput_) WriteReport(*standardOutput_, report);
  throw ProgramExit{code};
}

}  // namespace platform
