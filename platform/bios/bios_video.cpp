// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>

#include "platform/bios/bios.h"
#include "platform/bios/bios_data_area.h"
#include "platform/bios/video_modes.h"
#include "platform/devices/memory_map.h"
#include "platform/devices/ports.h"
#include "platform/devices/vga/frame.h"
#include "platform/time/service_costs.h"

namespace platform {
namespace {

// Carries out the video services on the VGA's ports and text memory: mode setting, cursor,
// scrolling and character output. The current mode and cursor are kept in the BIOS data area, and
// the output routines read them back from there on each call instead of holding copies. A mode set
// programs the registers, loads the DAC, clears memory and then resets that area. Text is a page
// of two-byte cells, character first and attribute second; with 80 columns, row 1, column 2 lies
// at (80 + 2) * 2 = 164.
constexpr std::size_t CellOffset(int row, int column) {
  return static_cast<std::size_t>((row * kTextColumns + column) * 2);
}

}  // namespace

void Bios::SetVideoMode(std::uint8_t mode) {
  // Modes other than 3 and 13h are not on this machine; like a BIOS without
  // them, the call changes nothing.
  const std::uint8_t number = mode & 0x7F;
  // Bit 7 is already masked off, so 93h selects mode 13h just as 13h does. The masked number is
  // also what gets stored, which TextModeActive relies on when it compares with 3.
  if (number != 0x03 && number != 0x13) return;
  const VideoMode video = number == 0x13 ? VideoMode::kGraphics320x200 : VideoMode::kText80x25;
  ProgramVgaRegisters(ModeRegisters(video));
  LoadDac(DefaultDac(video));
  ClearVideoMemory(video);
  bus_.WriteByte(memory::kBiosDataSegment, memory::kBdaVideoMode, number);
  SetWord(memory::kBdaScreenColumns, number == 0x13 ? 40 : 80);
  // One word for each of eight pages, two bytes apart; SetCursorPosition and GetCursorPosition use
  // only the first.
  for (int page = 0; page < 8; ++page) {
    SetWord(static_cast<std::uint16_t>(memory::kBdaCursorPositions + page * 2), 0);
  }
  SetWord(memory::kBdaCursorType, 0x0607);
  bus_.WriteByte(memory::kBiosDataSegment, memory::kBdaScreenRowsMinusOne, 24);
  bus_.WriteByte(memory::kBiosDataSegment, memory::kBdaCharacterHeight, number == 0x13 ? 8 : 16);
}

// The registers are written with the sequencer held in reset; leaving it
// starts the beam afresh on the new timing, as one whole frame.
void Bios::ProgramVgaRegisters(const VgaModeRegisters& registers) {
  auto write = [this](std::uint16_t indexPort, std::uint8_t index, std::uint8_t value) {
    bus_.Out(indexPort, index);
    bus_.Out(static_cast<std::uint16_t>(indexPort + 1), value);
  };
  // Register 0 is the reset itself, so the loop below starts at 1 and the table's value for 0
  // waits until all the other registers are in.
  write(ports::kSequencerIndex, ports::kSequencerReset, 0x01);
  bus_.Out(ports::kMiscOutputWrite, registers.miscOutput);
  for (std::uint8_t i = 1; i < registers.sequencer.size(); ++i) {
    write(ports::kSequencerIndex, i, registers.sequencer[i]);
  }
  for (std::uint8_t i = 0; i < registers.crtc.size(); ++i) {
    write(ports::kCrtcIndex, i, registers.crtc[i]);
  }
  for (std::uint8_t i = 0; i < registers.graphics.size(); ++i) {
    write(ports::kGraphicsIndex, i, registers.graphics[i]);
  }
  write(ports::kSequencerIndex, ports::kSequencerReset, registers.sequencer[0]);
}

// The index is set once: the DAC moves to the next entry by itself after each third component, so
// the table must hold red, green and blue in turn, from entry 0.
void Bios::LoadDac(const DacTable& table) {
  bus_.Out(ports::kDacWriteIndex, 0);
  for (const std::uint8_t component : table) bus_.Out(ports::kDacData, component);
}

void Bios::ClearVideoMemory(VideoMode mode) {
  if (mode == VideoMode::kGraphics320x200) {
    const auto pixels = bus_.Block(memory::kGraphicsSegment, 0, memory::kGraphicsWindowSize);
    std::fill(pixels.begin(), pixels.end(), 0);
    return;
  }
  const auto cells = bus_.Block(memory::kTextSegment, 0, memory::kTextWindowSize);
  // Blank cells need attribute 07h, not 0: teletype output writes only the character byte, and on
  // attribute 0 its text would be black on black.
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
}

std::uint8_t Bios::GetVideoMode() {
  return bus_.ReadByte(memory::kBiosDataSegment, memory::kBdaVideoMode);
}

bool Bios::TextModeActive() { return GetVideoMode() == 0x03; }

void Bios::SetCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
  SetWord(memory::kBdaCursorType, static_cast<std::uint16_t>(startLine << 8 | endLine));
  // The data area keeps both values whole, but the registers get only the bits that count: bit 5
  // of the start line survives the mask because it turns the VGA's cursor off.
  WriteCrtc(ports::kCrtcCursorStart, startLine & 0x3F);
  WriteCrtc(ports::kCrtcCursorEnd, endLine & 0x1F);
}

void Bios::SetCursorPosition(CursorPosition position) {
  SetWord(memory::kBdaCursorPositions,
          static_cast<std::uint16_t>(position.row << 8 | position.column));
  // The CRTC counts cells, not bytes, so this is half of what CellOffset gives. Row 24, column 79
  // is cell 1999, 07CFh, sent as 07h and CFh.
  const int location = position.row * kTextColumns + position.column;
  WriteCrtc(ports::kCrtcCursorLocationHigh, static_cast<std::uint8_t>(location >> 8));
  WriteCrtc(ports::kCrtcCursorLocationLow, static_cast<std::uint8_t>(location));
}

void Bios::WriteCrtc(std::uint8_t index, std::uint8_t value) {
  bus_.Out(ports::kCrtcIndex, index);
  bus_.Out(ports::kCrtcData, value);
}

CursorPosition Bios::GetCursorPosition() {
  const std::uint16_t word = Word(memory::kBdaCursorPositions);
  return CursorPosition{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

void Bios::ScrollRows(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                      std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
  if (right > 79) right = 79;
  if (bottom > 24) bottom = 24;
  // Tested after the clamping, so a window wholly below the screen, such as rows 30 to 40, becomes
  // 30 to 24 and is left alone.
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // A count of 0, or one at least the window's height, blanks the window.
  const int shift = (lines == 0 || lines >= height) ? height : lines;
  auto text = bus_.Block(memory::kTextSegment, 0, CellOffset(kTextRows, 0));
  // Rows go from the top down because each is copied from one further down, which must be read
  // before it is overwritten. With rows 0 to 24 and a shift of 1, rows 0 to 23 take rows 1 to 24,
  // and row 24 is blanked.
  for (int row = top; row <= bottom; ++row) {
    const int from = row + shift;
    for (int column = left; column <= right; ++column) {
      const std::size_t to = CellOffset(row, column);
      if (from <= bottom) {
        const std::size_t source = CellOffset(from, column);
        text[to] = text[source];
        text[to + 1] = text[source + 1];
      } else {
        text[to] = ' ';
        text[to + 1] = attribute;
      }
    }
  }
}

void Bios::ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right) {
  if (!TextModeActive()) return;
  ScrollRows(lines, attribute, top, left, bottom, right);
}

// The character comes back in the low byte and the attribute in the high one: an 'A' with
// attribute 07h reads as 0741h.
std::uint16_t Bios::ReadCharacterAndAttribute() {
  const CursorPosition at = GetCursorPosition();
  return bus_.ReadWord(memory::kTextSegment,
                       static_cast<std::uint16_t>(CellOffset(at.row, at.column)));
}

void Bios::WriteCharacterAndAttribute(std::uint8_t character, std::uint8_t attribute,
                                      std::uint16_t count) {
  // The time is spent before the mode is checked, so a call outside text mode costs as much as one
  // that draws.
  timeline_.WaitFor(count * kServiceCosts.biosCharacter);
  if (!TextModeActive()) return;
  const CursorPosition at = GetCursorPosition();
  // The cursor does not move; the run of characters may go on into later rows
  // but not past the end of the page.
  const std::size_t first = CellOffset(at.row, at.column);
  // Counted in cells: from row 24, column 70, which is cell 1990 of 2000, a count of 20 writes 10.
  const std::size_t cells = std::min<std::size_t>(count, CellOffset(kTextRows, 0) / 2 - first / 2);
  auto text = bus_.Block(memory::kTextSegment, static_cast<std::uint16_t>(first), cells * 2);
  for (std::size_t i = 0; i < cells; ++i) {
    text[i * 2] = character;
    text[i * 2 + 1] = attribute;
  }
}

// Takes a position that may be one step past the right or bottom edge and brings it back onto the
// page. After a character at row 24, column 79, column 80 becomes column 0 of row 25; the page
// then scrolls by one and the cursor ends at row 24, column 0. The attribute is read after the
// wrap and before the scroll, so here it comes from the old cell at row 24, column 0.
void Bios::AdvanceCursorAfterTeletype(CursorPosition position) {
  if (position.column >= 80) {
    position.column = 0;
    ++position.row;
  }
  if (position.row >= 25) {
    // Teletype scrolls with the attribute of the cell under the cursor.
    const std::uint8_t attribute = bus_.ReadByte(
        memory::kTextSegment, static_cast<std::uint16_t>(CellOffset(24, position.column) + 1));
    ScrollRows(1, attribute, 0, 0, 24, 79);
    position.row = 24;
  }
  SetCursorPosition(position);
}

void Bios::WriteTeletype(std::uint8_t character) {
  timeline_.WaitFor(kServiceCosts.biosCharacter);
  CursorPosition at = GetCursorPosition();
  switch (character) {
    case 0x07:
      return;  // the bell sounds on the speaker, which this machine leaves out
    case 0x08:
      // Backspace only moves the cursor: it erases nothing and stops at column 0 without going
      // back to the row above.
      if (at.column > 0) --at.column;
      SetCursorPosition(at);
      return;
    case 0x0D:
      at.column = 0;
      SetCursorPosition(at);
      return;
    case 0x0A:
      // A line feed keeps the column; only a carriage return goes back to column 0.
      ++at.row;
      AdvanceCursorAfterTeletype(at);
      return;
    default:
      break;
  }
  // Only the character byte is written, so the cell keeps its colours. Outside text mode nothing
  // is drawn, but the cursor still advances.
  if (TextModeActive()) {
    bus_.WriteByte(memory::kTextSegment, static_cast<std::uint16_t>(CellOffset(at.row, at.column)),
                   character);
  }
  ++at.column;
  AdvanceCursorAfterTeletype(at);
}

}  // namespace platform
