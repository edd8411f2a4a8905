// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/browser_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace hosts::web {
namespace {

using platform::ScanCode;

// The browser's names for the PC's keys: the map the page passes its keys
// through. What each key then types is the BIOS's, tested there.
TEST(PcKeyFor, NamesThePcKeyAtEachPlace) {
  struct Case {
    std::string_view code;
    std::optional<ScanCode> key;
  };
  const std::vector<Case> cases = {
      {"KeyA", ScanCode{0x1E}},
      {"KeyZ", ScanCode{0x2C}},
      {"Space", ScanCode{0x39}},
      {"Enter", ScanCode{0x1C}},
      {"NumpadEnter", ScanCode{0x1C, true}},
      {"Numpad8", ScanCode{0x48}},
      {"ArrowUp", ScanCode{0x48, true}},
      {"NumpadDivide", ScanCode{0x35, true}},
      {"ControlRight", platform::keys::kRightCtrl},
      {"AltRight", platform::keys::kRightAlt},
      {"Pause", platform::keys::kBreak},
      {"ScrollLock", platform::keys::kScrollLock},
      {"F12", ScanCode{0x58}},
      {"IntlBackslash", ScanCode{0x56}},
      // Keys the PC has not: the browser keeps them.
      {"MetaLeft", std::nullopt},
      {"PrintScreen", std::nullopt},
      {"F13", std::nullopt},
      {"AudioVolumeUp", std::nullopt},
      {"Key", std::nullopt},
      {"KeyAA", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PcKeyFor(c.code), c.key) << c.code;
}

}  // namespace
}  // namespace hosts::web
