#pragma once

#include <cstdint>
#include <optional>

namespace platform {

class Machine;

struct CursorPosition {
  std::uint8_t row = 0;     // 0-based
  std::uint8_t column = 0;  // 0-based
};

struct Keystroke {
  std::uint8_t scanCode = 0;
  std::uint8_t character = 0;
  std::uint16_t Word() const { return static_cast<std::uint16_t>(scanCode << 8 | character); }
};

// The BIOS services the program calls, as typed calls. The video services act
// on page 0, the only page the program uses.
class Bios {
 public:
  explicit Bios(Machine& machine) : machine_(machine) {}

  // Interrupt 10h.
  void SetVideoMode(std::uint8_t mode);                             // AH=00h
  void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine);  // AH=01h
  void SetCursorPosition(CursorPosition position);                  // AH=02h
  CursorPosition GetCursorPosition();                               // AH=03h
  void ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                std::uint8_t bottom, std::uint8_t right);             // AH=06h
  // AH=08h: character and attribute at the cursor.
  std::uint16_t ReadCharacterAndAttribute();
  void WriteCharacterAndAttribute(std::uint8_t character, std::uint8_t attribute,
                                  std::uint16_t count);             // AH=09h
  void WriteTeletype(std::uint8_t character);                       // AH=0Eh
  std::uint8_t GetVideoMode();                                      // AH=0Fh

  // Interrupt 15h, AH=86h: CX:DX microseconds. Returns false (carry set) when
  // the service refuses, which it does not on this machine.
  bool Wait(std::uint32_t microseconds);

  // Interrupt 16h.
  Keystroke ReadKeystroke();                  // AH=00h: waits for a key
  std::optional<Keystroke> PeekKeystroke();   // AH=01h: removes nothing

  // The keyboard interrupt's side: a key at the tail of the ring; a full ring
  // drops it, as the BIOS does.
  bool EnterKeystroke(Keystroke key);

 private:
  std::uint16_t Word(std::uint16_t offset);
  void SetWord(std::uint16_t offset, std::uint16_t value);
  void ScrollRows(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                  std::uint8_t bottom, std::uint8_t right);
  void AdvanceCursorAfterTeletype(CursorPosition position);

  Machine& machine_;
};

}  // namespace platform
