/*
 * Keeps a text screen in memory, as a grid of cells with a character and an attribute each, and
 * turns code-page-437 bytes into UTF-8. The screen functions all work on the one LocalScreen: its
 * window bounds printing, clearing and scrolling, and its current attribute colours what they
 * write. ScreenPutChar stores a byte at the cursor and moves on; at the window's bottom row it
 * goes through NextRow to ScreenScrollUp. The functions that read or set single cells and whole
 * rows ignore the window.
 */
#include "platform/text_screen.h"

namespace tarvex {

// The cursor and the window's edges are absolute screen positions counted from 1. The cursor has
// to stay inside the window, since ScreenPutChar writes at it without a range check.
TextScreen LocalScreen;

namespace {

// The glyphs the PC's character generator draws for code page 437. Byte 0 and 255 (the
// non-breaking space) draw as plain blanks.
constexpr const char* kCp437Glyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 00
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 20
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 30
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 40
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 50
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 60
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 70
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",  // F0
};

// Takes absolute positions; the window's edges belong to it.
bool InWindow(int column, int row) {
  const TextScreen& s = LocalScreen;
  return column >= s.windowLeft && column <= s.windowRight && row >= s.windowTop &&
         row <= s.windowBottom;
}

// Maps positions counted from 1 to array indexes, so column 1, row 1 is cells[0][0]. It checks
// nothing: callers must pass a position on the screen.
Cell& CellAt(int column, int row) { return LocalScreen.cells[row - 1][column - 1]; }

// Blanks carry the current attribute, so a cleared row takes on the background in force now.
// Columns outside the window are left alone.
void BlankRow(int row) {
  for (int column = LocalScreen.windowLeft; column <= LocalScreen.windowRight; ++column) {
    CellAt(column, row) = Cell{' ', LocalScreen.attribute};
  }
}

// Line feed: down one row; on the window's bottom row the window scrolls instead.
void NextRow() {
  if (LocalScreen.cursorRow < LocalScreen.windowBottom) {
    ++LocalScreen.cursorRow;
  } else {
    ScreenScrollUp();
  }
}

}  // namespace

void ResetScreen() { LocalScreen = TextScreen{}; }

// A window that is off the screen or inside out is ignored as a whole, and the old window and
// cursor stay. A valid one moves the cursor to its top left corner but leaves the cells as they
// are.
void ScreenSetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom) {
    return;
  }
  LocalScreen.windowLeft = left;
  LocalScreen.windowTop = top;
  LocalScreen.windowRight = right;
  LocalScreen.windowBottom = bottom;
  LocalScreen.cursorColumn = left;
  LocalScreen.cursorRow = top;
}

// Positions are relative to the window: with windowLeft 10, column 5 is absolute column 10 + 5 - 1
// = 14. A target outside the window leaves the cursor where it was.
void ScreenGotoXY(int column, int row) {
  const int absoluteColumn = LocalScreen.windowLeft + column - 1;
  const int absoluteRow = LocalScreen.windowTop + row - 1;
  if (!InWindow(absoluteColumn, absoluteRow)) return;
  LocalScreen.cursorColumn = absoluteColumn;
  LocalScreen.cursorRow = absoluteRow;
}

// The reverse of ScreenGotoXY: absolute column 14 in a window starting at 10 gives 5.
int ScreenWhereX() { return LocalScreen.cursorColumn - LocalScreen.windowLeft + 1; }

int ScreenWhereY() { return LocalScreen.cursorRow - LocalScreen.windowTop + 1; }

// Only 7, 8, 10 and 13 act as controls; any other byte, tab (9) and escape (27) included, is
// stored as a character.
void ScreenPutChar(std::uint8_t c) {
  TextScreen& s = LocalScreen;
  switch (c) {
    case 7:
      ++s.beeps;
      return;
    // Backspace moves without erasing and stops at the window's left edge.
    case 8:
      if (s.cursorColumn > s.windowLeft) --s.cursorColumn;
      return;
    // The column is kept; going back to the left edge takes a 13.
    case 10:
      NextRow();
      return;
    case 13:
      s.cursorColumn = s.windowLeft;
      return;
    default:
      break;
  }
  CellAt(s.cursorColumn, s.cursorRow) = Cell{c, s.attribute};
  // As on the PC, the cursor moves on at once: the last cell of a row wraps to the next one.
  if (s.cursorColumn < s.windowRight) {
    ++s.cursorColumn;
  } else {
    // In the window's last cell this scrolls at once, so the character just written ends up one
    // row higher.
    s.cursorColumn = s.windowLeft;
    NextRow();
  }
}

void ScreenClearWindow() {
  for (int row = LocalScreen.windowTop; row <= LocalScreen.windowBottom; ++row) BlankRow(row);
  LocalScreen.cursorColumn = LocalScreen.windowLeft;
  LocalScreen.cursorRow = LocalScreen.windowTop;
}

// Clears from the cursor's own cell to the window's right edge; the cursor does not move.
void ScreenClearToEndOfLine() {
  for (int column = LocalScreen.cursorColumn; column <= LocalScreen.windowRight; ++column) {
    CellAt(column, LocalScreen.cursorRow) = Cell{' ', LocalScreen.attribute};
  }
}

// Rows are copied from the top down, so each is read before it is overwritten. The cursor stays
// put, and a window of one row is simply blanked.
void ScreenScrollUp() {
  const TextScreen& s = LocalScreen;
  for (int row = s.windowTop; row < s.windowBottom; ++row) {
    for (int column = s.windowLeft; column <= s.windowRight; ++column) {
      CellAt(column, row) = CellAt(column, row + 1);
    }
  }
  BlankRow(s.windowBottom);
}

// Absolute screen positions, whatever the window; off the screen the answer is a default Cell.
Cell ScreenCell(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return Cell{};
  return CellAt(column, row);
}

void ScreenSetCell(int column, int row, Cell cell) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  CellAt(column, row) = cell;
}

// The raw code-page-437 bytes, one for each column, not UTF-8; empty for a row off the screen.
std::string ScreenRowText(int row) {
  std::string text;
  if (row < 1 || row > kScreenRows) return text;
  text.reserve(kScreenColumns);
  for (const Cell& cell : LocalScreen.cells[row - 1]) text.push_back(static_cast<char>(cell.character));
  return text;
}

// Runs parallel to ScreenRowText: the byte at index 0 is the attribute of column 1.
std::string ScreenRowAttributes(int row) {
  std::string text;
  if (row < 1 || row > kScreenRows) return text;
  text.reserve(kScreenColumns);
  for (const Cell& cell : LocalScreen.cells[row - 1]) text.push_back(static_cast<char>(cell.attribute));
  return text;
}

const char* Cp437Glyph(std::uint8_t c) { return kCp437Glyphs[c]; }

// Line ends, tab and bell pass through as controls; other control bytes become their glyphs, so 27
// turns into "←". A glyph may take several bytes, so the result can outgrow the reserved size.
std::string Cp437ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c == '\r' || c == '\n' || c == 7 || c == '\t') {
      out.push_back(ch);
    } else {
      out += kCp437Glyphs[c];
    }
  }
  return out;
}

}  // namespace tarvex
