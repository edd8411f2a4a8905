// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libraries/graphics/graphics_library.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

namespace platform::graphics {
namespace {

// The drivers the library carries: each driver mode is one BIOS video mode.
struct BuiltInDriver {
  std::string_view name;
  // Indexed by the driver's own mode number, so the order of the entries matters and the span's
  // size bounds the valid modes.
  std::span<const std::uint8_t> biosModes;
};

// SVGA256 mode 0: 320x200, 256 colours, one byte per pixel from A000:0000.
constexpr std::array<std::uint8_t, 1> kSvga256Modes = {0x13};
constexpr std::array<BuiltInDriver, 1> kBuiltInDrivers = {
    BuiltInDriver{"SVGA256", kSvga256Modes},
};

// Compares without regard to case; names of different length never match. The casts keep
// characters above 127 from reaching toupper as negative values, which it does not accept.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::int16_t GraphicsLibrary::RegisterUserDriver(std::string_view name, DetectRoutine detect) {
  for (std::size_t i = 0; i < registered_.size(); ++i) {
    if (SameName(registered_[i].name, name)) {
      // Registering a name again swaps its detect routine but keeps its number, so numbers handed
      // out earlier stay good.
      registered_[i].detect = detect;
      lastResult_ = Status::kOk;
      return static_cast<std::int16_t>(i + 1);
    }
  }
  const auto builtIn =
      std::find_if(kBuiltInDrivers.begin(), kBuiltInDrivers.end(),
                   [name](const BuiltInDriver& d) { return SameName(d.name, name); });
  if (builtIn == kBuiltInDrivers.end()) {
    lastResult_ = Status::kDriverNotFound;
    return static_cast<std::int16_t>(lastResult_);
  }
  // Keeps the position in kBuiltInDrivers, which Initialise later uses to find the driver's modes.
  registered_.push_back(Registration{std::string(name), detect,
                                     static_cast<std::size_t>(builtIn - kBuiltInDrivers.begin())});
  lastResult_ = Status::kOk;
  // Driver numbers count from 1, so the size after the append is the new entry's number.
  return static_cast<std::int16_t>(registered_.size());
}

void GraphicsLibrary::Fail(Status status, std::int16_t& driver) {
  lastResult_ = status;
  driver = static_cast<std::int16_t>(status);
}

void GraphicsLibrary::Initialise(std::int16_t& driver, std::int16_t& mode,
                                 std::string_view /*driverDirectory*/) {
  const Registration* chosen = nullptr;
  if (driver == kDetect) {
    // Routines are asked in registration order and the first answer of 0 or more wins; it replaces
    // the caller's mode. Entries without a routine can only be chosen by number.
    for (std::size_t i = 0; i < registered_.size() && chosen == nullptr; ++i) {
      if (registered_[i].detect == nullptr) continue;
      const std::int16_t answer = registered_[i].detect();
      if (answer < 0) continue;
      chosen = &registered_[i];
      driver = static_cast<std::int16_t>(i + 1);
      mode = answer;
    }
    if (chosen == nullptr) {
      Fail(Status::kNotDetected, driver);
      return;
    }
  } else {
    // Testing for less than 1 first keeps a negative number from turning into a huge unsigned one
    // in the cast.
    if (driver < 1 || static_cast<std::size_t>(driver) > registered_.size()) {
      Fail(Status::kInvalidDriver, driver);
      return;
    }
    chosen = &registered_[static_cast<std::size_t>(driver - 1)];
  }

  const auto modes = kBuiltInDrivers[chosen->builtIn].biosModes;
  // A mode from a detect routine is checked here too. Failing at this point leaves the screen and
  // active_ as they were.
  if (mode < 0 || static_cast<std::size_t>(mode) >= modes.size()) {
    Fail(Status::kInvalidMode, driver);
    return;
  }
  // A second initialisation switches modes but keeps the mode to go back to.
  if (!active_) modeBefore_ = bios_.GetVideoMode();
  bios_.SetVideoMode(modes[static_cast<std::size_t>(mode)]);
  active_ = true;
  lastResult_ = Status::kOk;
}

void GraphicsLibrary::Close() {
  if (!active_) {
    lastResult_ = Status::kNotInitialised;
    return;
  }
  bios_.SetVideoMode(modeBefore_);
  // The next Initialise will again record the mode it finds; registered drivers keep their
  // numbers.
  active_ = false;
  lastResult_ = Status::kOk;
}

}  // namespace platform::graphics
