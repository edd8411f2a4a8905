// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/bios/keystroke.h"
#include "platform/bios/video_modes.h"
#include "platform/devices/bus.h"
#include "platform/devices/keyboard/keyboard.h"
#include "platform/devices/timer/pit.h"
#include "platform/time/timeline.h"

namespace platform {

struct CursorPosition {
  std::uint8_t row = 0;     // 0-based
  std::uint8_t column = 0;  // 0-based
};

// The BIOS: its services as typed calls, its interrupt handlers for the timer
// and the keyboard, and its data area at 0040h, all over the bus. The video
// services act on page 0, the only page the program uses.
class Bios {
 public:
  Bios(Bus& bus, Timeline& timeline, Pit& pit, Keyboard& keyboard);

  // The power-on self test: the data area as it leaves it, `ticksSinceMidnight`
  // in the tick count, text mode 3, and the timer and keyboard handlers in
  // place.
  void PowerOn(std::uint32_t ticksSinceMidnight);

  // Interrupt 10h (bios_video.cpp).
  void SetVideoMode(std::uint8_t mode);                               // AH=00h
  void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine);  // AH=01h
  void SetCursorPosition(CursorPosition position);                    // AH=02h
  CursorPosition GetCursorPosition();                                 // AH=03h
  void ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                std::uint8_t bottom, std::uint8_t right);  // AH=06h
  // AH=08h: character and attribute at the cursor.
  std::uint16_t ReadCharacterAndAttribute();
  void WriteCharacterAndAttribute(std::uint8_t character, std::uint8_t attribute,
                                  std::uint16_t count);  // AH=09h
  void WriteTeletype(std::uint8_t character);            // AH=0Eh
  std::uint8_t GetVideoMode();                           // AH=0Fh

  // Interrupt 15h, AH=86h: CX:DX microseconds. Returns false (carry set) when
  // the service refuses, which it does not on this machine (bios_timer.cpp).
  bool Wait(std::uint32_t microseconds);

  // Interrupt 16h (bios_keyboard.cpp).
  Keystroke ReadKeystroke();                 // AH=00h: waits for a key
  std::optional<Keystroke> PeekKeystroke();  // AH=01h: removes nothing
  // AH=05h: a keystroke into the ring as if typed; false (AL=1) when the
  // ring is full, which drops it.
  bool StoreKeystroke(Keystroke key);

  // The user timer-tick hook (interrupt 1Ch), called after the BIOS tick
  // handler on every tick. Returns the hook that was installed before.
  using TickHook = std::function<void()>;
  TickHook ExchangeUserTickHook(TickHook hook);
  // The Ctrl-Break hook (interrupt 1Bh), which the console's run time takes.
  void SetBreakHook(std::function<void()> hook) { breakHook_ = std::move(hook); }

 private:
  // Interrupt handlers: they run inside the machine's events and reach the
  // data area directly, never through an access that could end the run.
  void OnTimerInterrupt();
  void OnKeyboardInterrupt();
  void OnScanCode(ScanCode code);
  void OnCtrlBreak();
  bool PutInRing(Keystroke key);

  std::uint16_t Word(std::uint16_t offset);
  void SetWord(std::uint16_t offset, std::uint16_t value);
  bool TextModeActive();
  void ProgramVgaRegisters(const VgaModeRegisters& registers);
  void LoadDac(const DacTable& table);
  void ClearVideoMemory(VideoMode mode);
  void WriteCrtc(std::uint8_t index, std::uint8_t value);
  void ScrollRows(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                  std::uint8_t bottom, std::uint8_t right);
  void AdvanceCursorAfterTeletype(CursorPosition position);

  Bus& bus_;
  Timeline& timeline_;
  Pit& pit_;
  Keyboard& keyboard_;
  TickHook userTickHook_;
  std::function<void()> breakHook_;
};

}  // namespace platform
