// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <vector>

#include "platform/devices/keyboard/scan_code.h"

namespace hosts {

// The modifiers and locks as the host's window or page reports them with a
// key.
struct HostKeyState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;  // AltGr counts as Alt, as on a PC
  bool capsLock = false;
  bool numLock = false;
};

// The host's keyboard as the PC's. A window or a page sees only part of what
// its keyboard does: a key let go over another window, a lock switched
// elsewhere or before the run. So before a key that types, the PC gets what
// it missed of the host's Shift, Ctrl, Alt, Caps Lock and Num Lock (the
// modifiers' make or break, the lock key's make and break), and the key then
// means in the PC what it means on the host. The PC's BIOS keeps the state
// and the meaning; this only keeps account of what the PC was sent.
class HostKeyboard {
 public:
  // A key going down or coming up on the host, by its PC make code, with the
  // host's state at that event: the codes to send, in order, appended to
  // `out`.
  void KeyDown(platform::ScanCode key, const HostKeyState& state,
               std::vector<platform::ScanCode>& out);
  void KeyUp(platform::ScanCode key, std::vector<platform::ScanCode>& out);

 private:
  // The keys whose state the PC keeps, and whether the PC holds each.
  enum Kept { kLeftShift, kRightShift, kLeftCtrl, kRightCtrl, kLeftAlt, kRightAlt, kCaps, kNum };
  static constexpr int kKeptCount = kNum + 1;
  static int KeptIndex(platform::ScanCode key);

  void Follow(const HostKeyState& state, std::vector<platform::ScanCode>& out);
  void FollowModifier(bool down, Kept left, Kept right, std::vector<platform::ScanCode>& out);
  void FollowLock(bool on, Kept lock, std::vector<platform::ScanCode>& out);
  void Send(Kept key, bool down, std::vector<platform::ScanCode>& out);

  bool held_[kKeptCount] = {};
  bool capsLockOn_ = false;  // as the PC has them: both off at switch-on
  bool numLockOn_ = false;
};

}  // namespace hosts
