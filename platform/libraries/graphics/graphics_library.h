// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/bios.h"

namespace platform::graphics {

// Results as driver-based graphics libraries report them: zero for success,
// a negative number for each kind of failure.
enum class Status : std::int16_t {
  kOk = 0,
  kNotInitialised = -1,
  kNotDetected = -2,
  kDriverNotFound = -3,
  kInvalidDriver = -4,
  kInvalidMode = -10,
};

// Answers the mode to use when the hardware is there, a negative number when
// it is not.
using DetectRoutine = std::int16_t (*)();

// Asks the library to find the driver itself.
inline constexpr std::int16_t kDetect = 0;

class GraphicsLibrary {
 public:
  explicit GraphicsLibrary(Bios& bios) : bios_(bios) {}

  // Makes a driver known under its name (compared without regard to case, as
  // the file names drivers once came in). Returns its driver number, above 0,
  // or a negative Status when no driver of that name exists. A name given
  // again keeps its number and takes the new detection routine.
  std::int16_t RegisterUserDriver(std::string_view name, DetectRoutine detect);

  // Enters the driver's mode. With `driver` = kDetect the registered drivers'
  // detection routines are asked in the order of registration, and the first
  // that answers sets `driver` and `mode`. On failure `driver` is set to the
  // negative Status and the display is left as it was. The drivers are part
  // of the library, so `driverDirectory` names no file that is read.
  void Initialise(std::int16_t& driver, std::int16_t& mode, std::string_view driverDirectory);

  // Back to the video mode that was active before Initialise.
  void Close();

  Status LastResult() const { return lastResult_; }
  bool Active() const { return active_; }

 private:
  struct Registration {
    std::string name;
    DetectRoutine detect = nullptr;
    std::size_t builtIn = 0;  // index into the built-in drivers
  };

  void Fail(Status status, std::int16_t& driver);

  Bios& bios_;
  std::vector<Registration> registered_;
  Status lastResult_ = Status::kOk;
  bool active_ = false;
  std::uint8_t modeBefore_ = 0;
};

}  // namespace platform::graphics
