#include "doorkit/console.h"

#include <array>

#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "doorkit/statusline.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::size_t kSequenceMax = 255;

// The interpreter's state: the escape sequence collected so far (its length is the state:
// 0 none, 1 ESC seen, 2 ESC [ seen, 3 or more parameters seen) and the saved cursor, relative to
// the window. A fixed buffer, so that feeding bytes never allocates.
struct InterpreterRecord {
  std::array<std::uint8_t, kSequenceMax> sequence{};
  std::size_t length = 0;
  int savedColumn = 1;
  int savedRow = 1;
};

InterpreterRecord Interpreter;

// PC colour number <-> ANSI colour number; the table is its own inverse.
constexpr std::array<int, 8> kAnsiColor = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The control bytes that PlainChar or the screen act on (NUL, BEL, BS, TAB, LF, FF, CR, ESC);
// every other byte outside a sequence, DEL aside, is only a glyph.
constexpr std::uint32_t kActedOnControls = (1u << 0) | (1u << 7) | (1u << 8) | (1u << 9) |
                                           (1u << 10) | (1u << 12) | (1u << 13) | (1u << 27);

bool IsGlyph(std::uint8_t c) {
  if (c < 32) return ((kActedOnControls >> c) & 1u) == 0;
  return c != 127;
}

void Append(std::uint8_t c) {
  if (Interpreter.length < kSequenceMax) Interpreter.sequence[Interpreter.length++] = c;
}

// The parameter text of a finished sequence (after ESC and "["), read from the front.
struct ParameterReader {
  const std::uint8_t* next;
  const std::uint8_t* end;

  // The run of digits at the front; none reads as 0. 16-bit, wrapping.
  std::uint16_t Read() {
    std::uint16_t value = 0;
    while (next != end && IsDigit(*next)) value = static_cast<std::uint16_t>(value * 10 + (*next++ - '0'));
    return value;
  }
  bool NextIs(std::uint8_t c) const { return next != end && *next == c; }
  bool NextIsDigit() const { return next != end && IsDigit(*next); }
  void Skip() { ++next; }
};

// Cursor coordinates are bytes: a value computed in 16 bits keeps its low byte. The screen
// ignores a target outside the window.
void MoveTo(int column, int row) {
  ScreenGotoXY(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}

void MoveBy(int columns, int rows) {
  MoveTo(static_cast<std::uint16_t>(ScreenWhereX() + columns),
         static_cast<std::uint16_t>(ScreenWhereY() + rows));
}

void ApplyColorParameter(std::uint16_t p) {
  std::uint8_t& a = LocalScreen.attribute;
  if (p == 0) {
    a = 7;
  } else if (p == 1) {
    a |= 0x08;
  } else if (p == 5) {
    a |= 0x80;
  } else if (p >= 30 && p <= 37) {
    a = static_cast<std::uint8_t>((a & ~0x07) | kAnsiColor[p - 30]);
  } else if (p >= 40 && p <= 47) {
    a = static_cast<std::uint8_t>((a & ~0x70) | (kAnsiColor[p - 40] << 4));
  }
}

// A byte outside any sequence.
void PlainChar(std::uint8_t c) {
  switch (c) {
    case 0:  // NUL: ignored
      return;
    case 8:  // backspace and delete: rub out the character on the left, not past column 1
    case 127:
      if (ScreenWhereX() > 1) {
        ScreenPutChar(8);
        ScreenPutChar(' ');
        ScreenPutChar(8);
      }
      return;
    case 9:  // tab: spaces up to the next stop (columns 9, 17, 25, ...)
      do {
        ScreenPutChar(' ');
      } while ((ScreenWhereX() - 1) % 8 != 0);
      return;
    case 12:  // form feed: clear the window
      ScreenClearWindow();
      return;
    case kEsc:  // ESC: a sequence begins
      Interpreter.length = 0;
      Append(kEsc);
      return;
    default:  // CR, LF and BEL as the console takes them; every other byte as its glyph
      ScreenPutChar(c);
  }
}

// The final character c of a sequence ESC [ parameters c. A sequence without parameters (bare)
// moves by one or homes; its colour and clear forms do nothing.
void FinishSequence(std::uint8_t c) {
  const bool bare = Interpreter.length == 2;
  ParameterReader p{Interpreter.sequence.data() + 2,
                    Interpreter.sequence.data() + Interpreter.length};
  Interpreter.length = 0;
  switch (c) {
    case 'H':  // ESC[row;columnH, ESC[rowH: cursor position; ESC[H home
    case 'F': {
      if (bare) {
        MoveTo(1, 1);
        break;
      }
      const int row = p.Read();
      if (!p.NextIs(';')) {
        MoveTo(1, row);
      } else {
        p.Skip();
        if (p.NextIsDigit()) MoveTo(p.Read(), row);
      }
      break;
    }
    case 'A':  // ESC[nA: cursor up n rows
      MoveBy(0, bare ? -1 : -p.Read());
      break;
    case 'B':  // ESC[nB: cursor down n rows
      MoveBy(0, bare ? 1 : p.Read());
      break;
    case 'C':  // ESC[nC: cursor right n columns
      MoveBy(bare ? 1 : p.Read(), 0);
      break;
    case 'D':  // ESC[nD: cursor left n columns
      MoveBy(bare ? -1 : -p.Read(), 0);
      break;
    case 's':  // ESC[s: save the cursor position
      if (!bare) break;
      Interpreter.savedColumn = ScreenWhereX();
      Interpreter.savedRow = ScreenWhereY();
      break;
    case 'u':  // ESC[u: back to the saved position
      if (bare) MoveTo(Interpreter.savedColumn, Interpreter.savedRow);
      break;
    case 'K':  // ESC[K: clear to the end of the line
      if (bare) ScreenClearToEndOfLine();
      break;
    case 'J':  // ESC[2J: clear the window and home; other values do nothing
      if (!bare && p.Read() == 2) ScreenClearWindow();
      break;
    case 'm':  // ESC[n;...;nm: set graphic rendition, parameter by parameter
      if (bare) break;
      for (;;) {
        ApplyColorParameter(p.Read());
        if (!p.NextIs(';')) break;
        p.Skip();
      }
      break;
    default:  // any other final character (ESC[; included): the sequence is dropped
      break;
  }
}

}  // namespace

void LocalPutChar(std::uint8_t c) {
  const std::size_t state = Interpreter.length;
  if (state == 0) {
    PlainChar(c);
    return;
  }
  if (state == 1) {
    if (c == '[') {
      Append(c);
      return;
    }
    // A lone ESC shows as its glyph; a second ESC starts a new sequence.
    Interpreter.length = 0;
    ScreenPutChar(kEsc);
    PlainChar(c);
    return;
  }
  // Parameters: digits, and ";" once the first parameter has begun.
  if (IsDigit(c) || (c == ';' && state > 2)) {
    Append(c);
    return;
  }
  FinishSequence(c);
}

// Runs of glyphs go to the screen whole: a page is mostly text, and a byte at a time through the
// interpreter was most of the cost of drawing it.
void LocalWrite(const std::string& text) {
  const auto* next = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = next + text.size();
  while (next != end) {
    if (Interpreter.length != 0 || !IsGlyph(*next)) {
      LocalPutChar(*next++);
      continue;
    }
    const auto* run = next;
    while (next != end && IsGlyph(*next)) ++next;
    ScreenPutGlyphs(run, std::size_t(next - run));
  }
}

void RemoteWrite(const std::string& text) {
  ComSendBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

namespace {

std::string MakeColorSequence(int attribute) {
  std::string sequence = "\x1b[0";
  if (attribute & 0x80) sequence += ";5";
  if (attribute & 0x08) sequence += ";1";
  sequence += ";3";
  sequence += static_cast<char>('0' + kAnsiColor[attribute & 7]);
  sequence += ";4";
  sequence += static_cast<char>('0' + kAnsiColor[(attribute >> 4) & 7]);
  sequence += 'm';
  return sequence;
}

// A page changes colour some 150 times: each sequence is made once.
const std::string& ColorSequence(int attribute) {
  static const std::array<std::string, 256> kSequences = [] {
    std::array<std::string, 256> sequences;
    for (int a = 0; a < 256; ++a) sequences[std::size_t(a)] = MakeColorSequence(a);
    return sequences;
  }();
  return kSequences[std::size_t(attribute & 0xFF)];
}

}  // namespace

std::string AnsiColorSequence(int attribute) { return ColorSequence(attribute); }

void DoorWrite(const std::string& text) {
  LocalWrite(text);
  if (DoorSession.lineSpeed != 0) RemoteWrite(text);
}

void DoorWriteLine(const std::string& text) {
  static const std::string kLineEnd = "\r\n";
  DoorWrite(text);
  const int remembered = LocalScreen.attribute;
  DoorSetColor(7, 0);
  LocalWrite(kLineEnd);
  if (DoorSession.lineSpeed != 0) RemoteWrite(kLineEnd);
  DoorSetColor(remembered & 0x0F, remembered >> 4);
}

void DoorSetColor(int foreground, int background) {
  if (!DoorSession.graphics) return;
  const int attribute = background * 16 + foreground;
  const std::string& sequence = ColorSequence(attribute);
  // The sequence resets and then sets every bit of the attribute, so outside another sequence
  // the interpreter would end with exactly its low byte; inside one it must take the bytes.
  if (Interpreter.length == 0) LocalScreen.attribute = static_cast<std::uint8_t>(attribute);
  else LocalWrite(sequence);
  if (DoorSession.lineSpeed != 0) RemoteWrite(sequence);
}

void DoorClearScreen() {
  // ESC[2J homes the cursor on ANSI.SYS and BBS terminals but not on VT100 and xterm-like ones,
  // where the next page would start wherever the last one ended: ESC[H homes it on all.
  static const std::string kAnsiClear = "\x1b[2J\x1b[H";
  static const std::string kFormFeed = "\x0c";
  DoorWrite(DoorSession.graphics ? kAnsiClear : kFormFeed);
  DrawStatusLine(false);
}

void DoorGotoXY(int column, int row) {
  if (!DoorSession.graphics) return;
  DoorWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void DoorPause(int milliseconds) {
  ComFlush();
  TheClock().Pause(milliseconds);
}

int CurrentForeground() { return LocalScreen.attribute & 0x0F; }

int CurrentBackground() { return LocalScreen.attribute >> 4; }

namespace {

bool ValidRect(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= kScreenColumns && bottom <= kScreenRows &&
         left <= right && top <= bottom;
}

}  // namespace

// A rectangle that does not lie on the screen copies nothing.
void SaveScreenRect(int left, int top, int right, int bottom, std::vector<Cell>& buffer) {
  buffer.clear();
  if (!ValidRect(left, top, right, bottom)) return;
  buffer.reserve(static_cast<std::size_t>(right - left + 1) * (bottom - top + 1));
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) buffer.push_back(ScreenCell(column, row));
  }
}

// A buffer shorter than the rectangle restores as many cells as it holds.
void RestoreScreenRect(int left, int top, int right, int bottom, const std::vector<Cell>& buffer) {
  if (!ValidRect(left, top, right, bottom)) return;
  std::size_t next = 0;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      if (next == buffer.size()) return;
      ScreenSetCell(column, row, buffer[next++]);
    }
  }
}

void ResetConsole() { Interpreter = InterpreterRecord{}; }

}  // namespace tarvex
