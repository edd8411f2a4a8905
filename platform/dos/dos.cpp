// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/dos/dos.h"

#include "platform/time/service_costs.h"

namespace platform {
namespace {

// What a missing disk answers, as a drive with no disk in it does.
constexpr int kNoDisk = error::kDriveNotReady;

void WriteToTerminal(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushing even when the text is empty is what lets Terminate call this with nothing to write,
  // just to push out pending output.
  out.flush();
}

}  // namespace

FileSystem::Opened Dos::Create(std::string_view name) {
  timeline_.WaitFor(kServiceCosts.createFile);
  if (!disk_) return {-1, kNoDisk};
  const FileSystem::Opened created = disk_->Create(name);
  // Only a successful create is remembered, so that Close can charge this handle the cost of a
  // written file.
  if (created.error == 0) writing_.push_back(created.handle);
  return created;
}

FileSystem::Opened Dos::Open(std::string_view name) {
  timeline_.WaitFor(kServiceCosts.openFile);
  return disk_ ? disk_->Open(name) : FileSystem::Opened{-1, kNoDisk};
}

int Dos::Close(int handle) {
  // The handle is forgotten before the disk is asked to close it, whatever the disk answers;
  // otherwise a later Open given the same number would be charged as a written file.
  const bool written = std::erase(writing_, handle) > 0;
  timeline_.WaitFor(written ? kServiceCosts.closeWrittenFile : kServiceCosts.closeReadFile);
  return disk_ ? disk_->Close(handle) : kNoDisk;
}

FileSystem::Transferred Dos::Read(int handle, std::span<std::uint8_t> bytes) {
  // Whole kibibytes and the start of one more, as the sectors come in.
  const auto kibibytes = static_cast<Nanos>((bytes.size() + 1023) / 1024);
  // The cost follows the size asked for, not the bytes that arrive: 1 to 1024 bytes pay for one
  // kibibyte, 1025 for two, and an empty read for the start alone.
  timeline_.WaitFor(kServiceCosts.readStart + kibibytes * kServiceCosts.readPerKibibyte);
  return disk_ ? disk_->Read(handle, bytes) : FileSystem::Transferred{0, kNoDisk};
}

FileSystem::Transferred Dos::Write(int handle, std::span<const std::uint8_t> bytes) {
  return disk_ ? disk_->Write(handle, bytes) : FileSystem::Transferred{0, kNoDisk};
}

FileSystem::Length Dos::FileLength(int handle) {
  return disk_ ? disk_->FileLength(handle) : FileSystem::Length{0, kNoDisk};
}

int Dos::Delete(std::string_view name) {
  timeline_.WaitFor(kServiceCosts.deleteFile);
  return disk_ ? disk_->Delete(name) : kNoDisk;
}

DosTime Dos::GetTime() const {
  // Wraps at midnight: a start at 23:59:59.50 plus one second gives 00:00:00.50.
  const Nanos t = (timeOfDayAtStart_ + timeline_.Now()) % (24 * 3600 * kNanosPerSecond);
  const auto hundredths = static_cast<std::uint32_t>(t / (kNanosPerSecond / 100));
  // For example, 4530678 hundredths come apart as 12 hours, 35 minutes, 6 seconds and 78
  // hundredths.
  return DosTime{static_cast<std::uint8_t>(hundredths / 360000 % 24),
                 static_cast<std::uint8_t>(hundredths / 6000 % 60),
                 static_cast<std::uint8_t>(hundredths / 100 % 60),
                 static_cast<std::uint8_t>(hundredths % 100)};
}

void Dos::WriteStandardOutput(std::string_view text) {
  for (char c : text) bios_.WriteTeletype(static_cast<std::uint8_t>(c));
  if (hostTerminal_) WriteToTerminal(*hostTerminal_, text);
}

void Dos::Terminate(int code) {
  if (hostTerminal_) WriteToTerminal(*hostTerminal_, {});
  throw ProgramExit{code};
}

}  // namespace platform
