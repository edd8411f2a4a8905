#include "platform/bios/bios.h"

#include "platform/machine/machine.h"

namespace platform {
namespace {

// What a keyboard status poll sees when no key is waiting.
constexpr std::uint32_t kEmptyRing = 0x10000;

}  // namespace

std::uint16_t Bios::Word(std::uint16_t offset) {
  auto bda = machine_.BiosData();
  return static_cast<std::uint16_t>(bda[offset] | bda[offset + 1] << 8);
}

void Bios::SetWord(std::uint16_t offset, std::uint16_t value) {
  auto bda = machine_.BiosData();
  bda[offset] = static_cast<std::uint8_t>(value);
  bda[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// --- Video -----------------------------------------------------------------

void Bios::SetVideoMode(std::uint8_t mode) {
  machine_.BeginOperation();
  // Modes other than 3 and 13h are not on this machine; like a BIOS without
  // them, the call changes nothing.
  const std::uint8_t number = mode & 0x7F;
  if (number != 0x03 && number != 0x13) return;
  const auto videoMode = number == 0x13 ? VideoMode::kGraphics320x200 : VideoMode::kText80x25;
  machine_.SetVideoMode(videoMode);
  auto bda = machine_.BiosData();
  bda[memory::kBdaVideoMode] = number;
  SetWord(memory::kBdaScreenColumns, number == 0x13 ? 40 : 80);
  for (int page = 0; page < 8; ++page) SetWord(memory::kBdaCursorPositions + page * 2, 0);
  SetWord(memory::kBdaCursorType, 0x0607);
  bda[memory::kBdaScreenRowsMinusOne] = 24;
  bda[memory::kBdaCharacterHeight] = number == 0x13 ? 8 : 16;
}

std::uint8_t Bios::GetVideoMode() {
  machine_.BeginOperation();
  return machine_.BiosData()[memory::kBdaVideoMode];
}

void Bios::SetCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
  machine_.BeginOperation();
  SetWord(memory::kBdaCursorType, static_cast<std::uint16_t>(startLine << 8 | endLine));
  machine_.SetCrtcRegister(ports::kCrtcCursorStart, startLine & 0x3F);
  machine_.SetCrtcRegister(ports::kCrtcCursorEnd, endLine & 0x1F);
}

void Bios::SetCursorPosition(CursorPosition position) {
  machine_.BeginOperation();
  SetWord(memory::kBdaCursorPositions,
          static_cast<std::uint16_t>(position.row << 8 | position.column));
  const int location = position.row * 80 + position.column;
  machine_.SetCrtcRegister(ports::kCrtcCursorLocationHigh, static_cast<std::uint8_t>(location >> 8));
  machine_.SetCrtcRegister(ports::kCrtcCursorLocationLow, static_cast<std::uint8_t>(location));
}

CursorPosition Bios::GetCursorPosition() {
  machine_.BeginOperation();
  const std::uint16_t word = Word(memory::kBdaCursorPositions);
  return CursorPosition{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

void Bios::ScrollRows(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                      std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
  if (right > 79) right = 79;
  if (bottom > 24) bottom = 24;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // A count of 0, or one at least the window's height, blanks the window.
  const int shift = (lines == 0 || lines >= height) ? height : lines;
  auto text = machine_.TextMemory();
  for (int row = top; row <= bottom; ++row) {
    const int from = row + shift;
    for (int column = left; column <= right; ++column) {
      const std::size_t to = static_cast<std::size_t>((row * 80 + column) * 2);
      if (from <= bottom) {
        const std::size_t source = static_cast<std::size_t>((from * 80 + column) * 2);
        text[to] = text[source];
        text[to + 1] = text[source + 1];
      } else {
        text[to] = ' ';
        text[to + 1] = attribute;
      }
    }
  }
}

void Bios::ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                    std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
  machine_.BeginOperation();
  if (machine_.Mode() != VideoMode::kText80x25) return;
  ScrollRows(lines, attribute, top, left, bottom, right);
}

std::uint16_t Bios::ReadCharacterAndAttribute() {
  machine_.BeginOperation();
  const CursorPosition at = GetCursorPosition();
  auto text = machine_.TextMemory();
  const std::size_t cell = static_cast<std::size_t>((at.row * 80 + at.column) * 2);
  return static_cast<std::uint16_t>(text[cell + 1] << 8 | text[cell]);
}

void Bios::WriteCharacterAndAttribute(std::uint8_t character, std::uint8_t attribute,
                                      std::uint16_t count) {
  machine_.BeginOperation();
  if (machine_.Mode() != VideoMode::kText80x25) return;
  const CursorPosition at = GetCursorPosition();
  auto text = machine_.TextMemory();
  // The cursor does not move; the run of characters may go on into later rows
  // but not past the end of the page.
  std::size_t cell = static_cast<std::size_t>(at.row * 80 + at.column);
  for (std::uint16_t i = 0; i < count && cell < 80 * 25; ++i, ++cell) {
    text[cell * 2] = character;
    text[cell * 2 + 1] = attribute;
  }
}

void Bios::AdvanceCursorAfterTeletype(CursorPosition position) {
  if (position.column >= 80) {
    position.column = 0;
    ++position.row;
  }
  if (position.row >= 25) {
    // Teletype scrolls with the attribute of the cell under the cursor.
    auto text = machine_.TextMemory();
    const std::uint8_t attribute = text[static_cast<std::size_t>((24 * 80 + position.column) * 2 + 1)];
    ScrollRows(1, attribute, 0, 0, 24, 79);
    position.row = 24;
  }
  SetCursorPosition(position);
}

void Bios::WriteTeletype(std::uint8_t character) {
  machine_.BeginOperation();
  CursorPosition at = GetCursorPosition();
  switch (character) {
    case 0x07:
      return;  // the bell sounds on the speaker, which this machine leaves out
    case 0x08:
      if (at.column > 0) --at.column;
      SetCursorPosition(at);
      return;
    case 0x0D:
      at.column = 0;
      SetCursorPosition(at);
      return;
    case 0x0A:
      ++at.row;
      AdvanceCursorAfterTeletype(at);
      return;
    default:
      break;
  }
  if (machine_.Mode() == VideoMode::kText80x25) {
    auto text = machine_.TextMemory();
    text[static_cast<std::size_t>((at.row * 80 + at.column) * 2)] = character;
  }
  ++at.column;
  AdvanceCursorAfterTeletype(at);
}

// --- Wait ------------------------------------------------------------------

bool Bios::Wait(std::uint32_t microseconds) {
  machine_.BeginOperation();
  machine_.AdvanceTo(machine_.Now() + static_cast<Nanos>(microseconds) * kNanosPerMicrosecond);
  return true;
}

// --- Keyboard --------------------------------------------------------------

std::optional<Keystroke> Bios::PeekKeystroke() {
  const std::uint32_t status = machine_.PolledRead(
      poll::kKeyboardStatus,
      [this]() -> std::uint32_t {
        const std::uint16_t head = Word(memory::kBdaKeyboardHead);
        if (head == Word(memory::kBdaKeyboardTail)) return kEmptyRing;
        return Word(head);
      },
      {}, [](std::uint32_t seen) { return seen == kEmptyRing; });
  if (status == kEmptyRing) return std::nullopt;
  return Keystroke{static_cast<std::uint8_t>(status >> 8), static_cast<std::uint8_t>(status)};
}

Keystroke Bios::ReadKeystroke() {
  // Waits as the BIOS does, by polling the ring; a repeated poll moves time on
  // to the next event, so nothing spins.
  machine_.BeginOperation();
  while (Word(memory::kBdaKeyboardHead) == Word(memory::kBdaKeyboardTail)) PeekKeystroke();
  std::uint16_t head = Word(memory::kBdaKeyboardHead);
  const std::uint16_t key = Word(head);
  head = static_cast<std::uint16_t>(head + 2);
  if (head >= Word(memory::kBdaKeyboardBufferEnd)) head = Word(memory::kBdaKeyboardBufferStart);
  SetWord(memory::kBdaKeyboardHead, head);
  return Keystroke{static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)};
}

bool Bios::EnterKeystroke(Keystroke key) {
  const std::uint16_t tail = Word(memory::kBdaKeyboardTail);
  std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
  if (next >= Word(memory::kBdaKeyboardBufferEnd)) next = Word(memory::kBdaKeyboardBufferStart);
  if (next == Word(memory::kBdaKeyboardHead)) return false;  // full: the BIOS beeps and drops it
  SetWord(tail, key.Word());
  SetWord(memory::kBdaKeyboardTail, next);
  return true;
}

}  // namespace platform
