#include "platform/bios/bios.h"
#include "platform/bios/bios_data_area.h"

namespace platform {
namespace {

std::uint16_t NextSlot(std::uint16_t slot, std::uint16_t start, std::uint16_t end) {
  slot = static_cast<std::uint16_t>(slot + 2);
  return slot >= end ? start : slot;
}

}  // namespace

void Bios::OnKeystroke(Keystroke key) {
  // The interrupt 09h handler: the key at the tail of the ring; a full ring
  // drops it, as the BIOS does (with a beep).
  const auto bda = bus_.BiosData();
  using memory::SetWordAt;
  using memory::WordAt;
  const std::uint16_t tail = WordAt(bda, memory::kBdaKeyboardTail);
  const std::uint16_t next = NextSlot(tail, WordAt(bda, memory::kBdaKeyboardBufferStart),
                                      WordAt(bda, memory::kBdaKeyboardBufferEnd));
  if (next == WordAt(bda, memory::kBdaKeyboardHead)) return;
  SetWordAt(bda, tail, key.Word());
  SetWordAt(bda, memory::kBdaKeyboardTail, next);
}

void Bios::OnCtrlBreak() {
  // A zero word in the ring, the break flag, and interrupt 1Bh.
  OnKeystroke(Keystroke{0, 0});
  bus_.BiosData()[memory::kBdaBreakFlag] = 0x80;
  if (breakHook_) breakHook_();
}

std::optional<Keystroke> Bios::PeekKeystroke() {
  const std::uint16_t head = Word(memory::kBdaKeyboardHead);
  if (head == Word(memory::kBdaKeyboardTail)) return std::nullopt;
  const std::uint16_t key = Word(head);
  return Keystroke{static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)};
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
  return Keystroke{static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)};
}

}  // namespace platform
