// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/bios/bios.h"
#include "platform/bios/bios_data_area.h"
#include "platform/bios/bios_key_table.h"

namespace platform {
namespace {

std::uint16_t NextSlot(std::uint16_t slot, std::uint16_t start, std::uint16_t end) {
  slot = static_cast<std::uint16_t>(slot + 2);
  return slot >= end ? start : slot;
}

void SetBits(std::uint8_t& byte, std::uint8_t bits, bool on) {
  byte = static_cast<std::uint8_t>(on ? byte | bits : byte & ~bits);
}

bool IsAlt(ScanCode key) { return key == keys::kLeftAlt || key == keys::kRightAlt; }

}  // namespace

void Bios::OnKeyboardInterrupt() {
  // The interrupt 09h handler: the byte from port 60h. E0h only marks the
  // code that follows.
  const std::uint8_t byte = keyboard_.Data();
  std::uint8_t& flags3 = bus_.BiosData()[memory::kBdaKeyboardFlags3];
  if (byte == ScanCode::kExtendedPrefix) {
    flags3 |= memory::kFlags3LastWasE0;
    return;
  }
  const bool extended = (flags3 & memory::kFlags3LastWasE0) != 0;
  flags3 &= static_cast<std::uint8_t>(~memory::kFlags3LastWasE0);
  OnScanCode(ScanCode{byte, extended});
}

void Bios::OnScanCode(ScanCode code) {
  const auto bda = bus_.BiosData();
  std::uint8_t& shift = bda[memory::kBdaShiftFlags];
  std::uint8_t& held = bda[memory::kBdaKeysHeld];
  std::uint8_t& flags3 = bda[memory::kBdaKeyboardFlags3];
  std::uint8_t& altCode = bda[memory::kBdaAltKeypadCode];
  const bool down = !code.IsBreak();
  const ScanCode key = code.Make();

  // Alt held while digits are typed on the keypad builds a character code,
  // entered when Alt is let go; any other key going down breaks it off.
  if (down && (shift & memory::kShiftAlt) != 0 && KeypadDigit(key) >= 0) {
    altCode = static_cast<std::uint8_t>(altCode * 10 + KeypadDigit(key));
    return;
  }
  if (down && !IsAlt(key)) altCode = 0;

  // A lock changes on the first make of its key, not on those the key
  // repeats while held.
  const auto lock = [&](std::uint8_t heldBit, std::uint8_t onBit) {
    if (down && (held & heldBit) == 0) shift ^= onBit;
    SetBits(held, heldBit, down);
  };
  if (key == keys::kLeftShift) {
    SetBits(shift, memory::kShiftLeft, down);
  } else if (key == keys::kRightShift) {
    SetBits(shift, memory::kShiftRight, down);
  } else if (key == keys::kLeftCtrl || key == keys::kRightCtrl) {
    SetBits(key.extended ? flags3 : held,
            key.extended ? memory::kFlags3RightCtrl : memory::kHeldLeftCtrl, down);
    SetBits(shift, memory::kShiftCtrl,
            (held & memory::kHeldLeftCtrl) != 0 || (flags3 & memory::kFlags3RightCtrl) != 0);
  } else if (IsAlt(key)) {
    SetBits(key.extended ? flags3 : held,
            key.extended ? memory::kFlags3RightAlt : memory::kHeldLeftAlt, down);
    SetBits(shift, memory::kShiftAlt,
            (held & memory::kHeldLeftAlt) != 0 || (flags3 & memory::kFlags3RightAlt) != 0);
    // A code of 0 is no keystroke: nothing was typed.
    if (!down && altCode != 0) {
      PutInRing(Keystroke{0, altCode});
      altCode = 0;
    }
  } else if (key == keys::kCapsLock) {
    lock(memory::kHeldCapsLock, memory::kShiftCapsLock);
  } else if (key == keys::kNumLock) {
    lock(memory::kHeldNumLock, memory::kShiftNumLock);
  } else if (key == keys::kScrollLock || key == keys::kBreak) {
    // Break with Ctrl: the Pause key of the 101-key keyboard, Scroll Lock on
    // the older ones.
    if (down && (shift & memory::kShiftCtrl) != 0) {
      OnCtrlBreak();
    } else if (key == keys::kScrollLock) {
      lock(memory::kHeldScrollLock, memory::kShiftScrollLock);
    }
  } else if (down) {
    if (const std::uint16_t word = KeystrokeWord(key, shift); word != 0) {
      PutInRing(Keystroke::FromWord(word));
    }
  }
}

bool Bios::PutInRing(Keystroke key) {
  // The key at the tail of the ring; a full ring drops it, as the BIOS does
  // (with a beep).
  const auto bda = bus_.BiosData();
  using memory::SetWordAt;
  using memory::WordAt;
  const std::uint16_t tail = WordAt(bda, memory::kBdaKeyboardTail);
  const std::uint16_t next = NextSlot(tail, WordAt(bda, memory::kBdaKeyboardBufferStart),
                                      WordAt(bda, memory::kBdaKeyboardBufferEnd));
  if (next == WordAt(bda, memory::kBdaKeyboardHead)) return false;
  SetWordAt(bda, tail, key.Word());
  SetWordAt(bda, memory::kBdaKeyboardTail, next);
  return true;
}

void Bios::OnCtrlBreak() {
  // A zero word in the ring, the break flag, and interrupt 1Bh.
  PutInRing(Keystroke{0, 0});
  bus_.BiosData()[memory::kBdaBreakFlag] = 0x80;
  if (breakHook_) breakHook_();
}

bool Bios::StoreKeystroke(Keystroke key) {
  // A service like the others: an access, then the ring as the handler
  // fills it.
  timeline_.BeforeAccess();
  return PutInRing(key);
}

std::optional<Keystroke> Bios::PeekKeystroke() {
  const std::uint16_t head = Word(memory::kBdaKeyboardHead);
  if (head == Word(memory::kBdaKeyboardTail)) return std::nullopt;
  return Keystroke::FromWord(Word(head));
}

Keystroke Bios::ReadKeystroke() {
  // The ring fills only in the keyboard interrupt, which comes with an event
  // of the timeline: each turn of this poll moves on to the next one.
  while (Word(memory::kBdaKeyboardHead) == Word(memory::kBdaKeyboardTail)) {
    timeline_.AdvanceToNextEvent();
  }
  const std::uint16_t head = Word(memory::kBdaKeyboardHead);
  const std::uint16_t key = Word(head);
  SetWord(memory::kBdaKeyboardHead, NextSlot(head, Word(memory::kBdaKeyboardBufferStart),
                                             Word(memory::kBdaKeyboardBufferEnd)));
  return Keystroke::FromWord(key);
}

}  // namespace platform
