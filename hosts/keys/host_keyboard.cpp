// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/keys/host_keyboard.h"

#include <array>

namespace hosts {
namespace {

using platform::ScanCode;
namespace keys = platform::keys;

constexpr std::array kKeptKeys = {keys::kLeftShift, keys::kRightShift, keys::kLeftCtrl,
                                  keys::kRightCtrl, keys::kLeftAlt,    keys::kRightAlt,
                                  keys::kCapsLock,  keys::kNumLock};

}  // namespace

int HostKeyboard::KeptIndex(ScanCode key) {
  for (std::size_t i = 0; i < kKeptKeys.size(); ++i) {
    if (kKeptKeys[i] == key) return static_cast<int>(i);
  }
  return -1;
}

void HostKeyboard::KeyDown(ScanCode key, const HostKeyState& state, std::vector<ScanCode>& out) {
  const int kept = KeptIndex(key);
  if (kept < 0) {
    // Keys that type repeat while held, as the PC's keyboard repeats them.
    Follow(state, out);
    out.push_back(key.Make());
    return;
  }
  // A modifier or lock the PC holds already: the host's repeat, which the
  // BIOS would pass over. A lock's own key is not followed: whether the host
  // reports the lock before or after this press differs among hosts, and the
  // next key follows it either way.
  if (!held_[kept]) Send(static_cast<Kept>(kept), true, out);
}

void HostKeyboard::KeyUp(ScanCode key, std::vector<ScanCode>& out) {
  const int kept = KeptIndex(key);
  if (kept < 0) {
    out.push_back(key.Break());
  } else if (held_[kept]) {
    Send(static_cast<Kept>(kept), false, out);
  }
}

void HostKeyboard::Follow(const HostKeyState& state, std::vector<ScanCode>& out) {
  FollowModifier(state.shift, kLeftShift, kRightShift, out);
  FollowModifier(state.ctrl, kLeftCtrl, kRightCtrl, out);
  FollowModifier(state.alt, kLeftAlt, kRightAlt, out);
  FollowLock(state.capsLock, kCaps, out);
  FollowLock(state.numLock, kNum, out);
}

void HostKeyboard::FollowModifier(bool down, Kept left, Kept right, std::vector<ScanCode>& out) {
  if (down && !held_[left] && !held_[right]) Send(left, true, out);
  if (down) return;
  for (Kept side : {left, right}) {
    if (held_[side]) Send(side, false, out);
  }
}

void HostKeyboard::FollowLock(bool on, Kept lock, std::vector<ScanCode>& out) {
  const bool pcOn = lock == kCaps ? capsLockOn_ : numLockOn_;
  if (on == pcOn) return;
  // A lock key held down would not switch again on its next make.
  if (held_[lock]) Send(lock, false, out);
  Send(lock, true, out);
  Send(lock, false, out);
}

void HostKeyboard::Send(Kept key, bool down, std::vector<ScanCode>& out) {
  const ScanCode code = kKeptKeys[key];
  out.push_back(down ? code.Make() : code.Break());
  // The BIOS switches a lock at its key's first make.
  if (down && key == kCaps) capsLockOn_ = !capsLockOn_;
  if (down && key == kNum) numLockOn_ = !numLockOn_;
  held_[key] = down;
}

}  // namespace hosts
