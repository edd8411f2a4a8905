// SPDX-License-Identifier: GPL-2.0-or-later
// The functions the page's JavaScript calls for drawing and keys. They reach
// the host whose machine runs, and find nothing before and after.
#include <emscripten.h>

#include <cstdint>

#include "hosts/keys/host_keyboard.h"
#include "hosts/web/page_host.h"

namespace {

// The page writes a key's KeyboardEvent.code here (at most 31 bytes and a
// NUL), then calls intro_key_down or intro_key_up: plain calls with a number,
// which return at once even while the machine is in a wait, where a call
// through ccall comes back as a Promise.
char keyCode[32] = {};

// The modifier bits page.js sends with a key.
constexpr int kShiftBit = 1;
constexpr int kCtrlBit = 2;
constexpr int kAltBit = 4;
constexpr int kCapsLockBit = 8;
constexpr int kNumLockBit = 16;

hosts::web::PageHost* Running() { return hosts::web::PageHost::Running(); }

}  // namespace

extern "C" {

// Draws the newest frame for the canvas; 1 when there was a new one.
EMSCRIPTEN_KEEPALIVE int intro_present() { return Running() && Running()->Present() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* intro_frame_pixels() {
  return Running() ? Running()->Pixels().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int intro_frame_width() { return Running() ? Running()->Width() : 0; }
EMSCRIPTEN_KEEPALIVE int intro_frame_height() { return Running() ? Running()->Height() : 0; }

EMSCRIPTEN_KEEPALIVE char* intro_key_code() { return keyCode; }

// 1 when the PC has the key and its code was queued for the machine, 0 when
// the key is none of the PC's (the browser may have it).
EMSCRIPTEN_KEEPALIVE int intro_key_down(int modifiers) {
  if (!Running()) return 0;
  const hosts::HostKeyState state{(modifiers & kShiftBit) != 0, (modifiers & kCtrlBit) != 0,
                                  (modifiers & kAltBit) != 0, (modifiers & kCapsLockBit) != 0,
                                  (modifiers & kNumLockBit) != 0};
  return Running()->KeyDown(keyCode, state) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void intro_key_up() {
  if (Running()) Running()->KeyUp(keyCode);
}
}
