// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/keys/host_keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace hosts {
namespace {

using platform::ScanCode;
namespace keys = platform::keys;

constexpr ScanCode kA{0x1E};
constexpr ScanCode kKeypad8{0x48};

// The words a PC's BIOS put in its ring, taken out.
std::string Typed(platform::Machine& pc) {
  std::string typed;
  while (pc.pc().bios().PeekKeystroke()) {
    char word[8];
    std::snprintf(word, sizeof word, "%s%04X", typed.empty() ? "" : " ",
                  pc.pc().bios().ReadKeystroke().Word());
    typed += word;
  }
  return typed;
}

// A host's key events through HostKeyboard into a PC.
class HostKeyboardTest : public ::testing::Test {
 protected:
  void Down(ScanCode key, HostKeyState state) {
    Enter([&] { keyboard.KeyDown(key, state, sent); });
  }
  void Up(ScanCode key) {
    Enter([&] { keyboard.KeyUp(key, sent); });
  }
  template <typename F>
  void Enter(F event) {
    sent.clear();
    event();
    for (const ScanCode code : sent) machine.EnterScanCode(code);
  }

  platform::VirtualClock clock;
  platform::Machine machine{clock, {}};
  HostKeyboard keyboard;
  std::vector<ScanCode> sent;
};

TEST_F(HostKeyboardTest, KeysGoOnAsTheirMakeAndBreakCodes) {
  Down(keys::kLeftShift, {.shift = true});
  EXPECT_EQ(sent, std::vector<ScanCode>{keys::kLeftShift});
  Down(kA, {.shift = true});
  EXPECT_EQ(sent, std::vector<ScanCode>{kA});
  Down(kA, {.shift = true});  // the host's repeat: the PC's typematic
  Up(kA);
  EXPECT_EQ(sent, std::vector<ScanCode>{kA.Break()});
  Up(keys::kLeftShift);
  EXPECT_EQ(sent, std::vector<ScanCode>{keys::kLeftShift.Break()});
  EXPECT_EQ(Typed(machine), "1E41 1E41");
}

TEST_F(HostKeyboardTest, AModifiersRepeatsAndUnmatchedUpsAreNotSent) {
  Down(keys::kRightCtrl, {.ctrl = true});
  Down(keys::kRightCtrl, {.ctrl = true});
  EXPECT_TRUE(sent.empty());
  Up(keys::kRightCtrl);
  Up(keys::kRightCtrl);
  EXPECT_TRUE(sent.empty());
  Up(keys::kCapsLock);  // its down went to another window
  EXPECT_TRUE(sent.empty());
}

// What the host's window or page did not see, the PC is told before the next
// key that types, so every key means what it means on the host.
TEST(HostKeyboard, BeforeAKeyThePcLearnsWhatItMissedOfTheHostsState) {
  struct Case {
    std::vector<ScanCode> before;  // sent down earlier, as the host saw them
    HostKeyState state;            // the host's state with the key
    ScanCode key;
    const char* typed;
    const char* what;
  };
  const Case cases[] = {
      {{}, {.capsLock = true}, kA, "1E41", "Caps Lock on before the run"},
      {{}, {.numLock = true}, kKeypad8, "4838", "Num Lock on before the run"},
      {{keys::kLeftAlt}, {}, kA, "1E61", "Alt let go over another window"},
      {{keys::kLeftShift, keys::kRightShift}, {}, kA, "1E61", "both Shifts let go elsewhere"},
      {{}, {.ctrl = true}, kA, "1E01", "Ctrl pressed before the window had the focus"},
      {{}, {.shift = true, .capsLock = true}, kA, "1E61", "Caps Lock and Shift"},
      {{}, {.ctrl = true}, keys::kBreak, "0000", "Ctrl+Break with a Ctrl the PC missed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::VirtualClock clock;
    platform::Machine pc(clock, {});
    HostKeyboard host;
    std::vector<ScanCode> codes;
    for (const ScanCode key : c.before) host.KeyDown(key, {}, codes);
    host.KeyDown(c.key, c.state, codes);
    host.KeyUp(c.key, codes);
    for (const ScanCode code : codes) pc.EnterScanCode(code);
    EXPECT_EQ(Typed(pc), c.typed);
  }
}

// Hosts differ in whether a lock key's own event reports the lock before or
// after it switched; either way the lock switches once.
TEST(HostKeyboard, ALockKeySwitchesOnceWhateverStateItsOwnEventReports) {
  for (const bool reportedAfter : {true, false}) {
    SCOPED_TRACE(reportedAfter ? "reported after the switch" : "reported before it");
    HostKeyboard host;
    platform::VirtualClock clock;
    platform::Machine pc(clock, {});
    std::vector<ScanCode> codes;
    host.KeyDown(keys::kCapsLock, {.capsLock = reportedAfter}, codes);
    host.KeyUp(keys::kCapsLock, codes);
    host.KeyDown(kA, {.capsLock = true}, codes);
    host.KeyDown(keys::kCapsLock, {.capsLock = !reportedAfter}, codes);
    host.KeyUp(keys::kCapsLock, codes);
    host.KeyDown(kA, {}, codes);
    for (const ScanCode code : codes) pc.EnterScanCode(code);
    EXPECT_EQ(Typed(pc), "1E41 1E61");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), keys::kCapsLock), 2);
  }
}

TEST_F(HostKeyboardTest, ALockHeldDownWhenTheHostsStateDiffersIsLetGoFirst) {
  Down(keys::kNumLock, {});  // the host says Num Lock is off after the press
  Down(kKeypad8, {});
  EXPECT_EQ(sent, (std::vector<ScanCode>{keys::kNumLock.Break(), keys::kNumLock,
                                         keys::kNumLock.Break(), kKeypad8}));
  EXPECT_EQ(Typed(machine), "4800");
}

}  // namespace
}  // namespace hosts
