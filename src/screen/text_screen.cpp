/*
 * Keeps a text screen in memory: characters are written at a cursor inside a window, and the
 * window wraps, scrolls and clears. All functions work on the one shared LocalScreen, which holds
 * cells, window, cursor, current attribute and beep count. Nothing here draws; a terminal's Show
 * is handed a TextScreen and compares or paints its cells. Window and cursor are stored as 1-based
 * screen positions, while ScreenGotoXY, ScreenWhereX and ScreenWhereY count from the window's
 * corner.
 */
#include "screen/text_screen.h"

#include <algorithm>

namespace tarvex {

TextScreen LocalScreen;

namespace {

bool InWindow(int column, int row) {
  const TextScreen& s = LocalScreen;
  return column >= s.windowLeft && column <= s.windowRight && row >= s.windowTop &&
         row <= s.windowBottom;
}

// Unchecked: callers must pass 1-based positions inside the screen, since column 1, row 1 is
// cells[0][0].
Cell& CellAt(int column, int row) { return LocalScreen.cells[row - 1][column - 1]; }

// Blanks columns from..to (inclusive) of a row in the current attribute.
void BlankColumns(int row, int from, int to) {
  // With from past to, the fill's end would lie before its start.
  if (from > to) return;
  Cell* first = &CellAt(from, row);
  std::fill(first, first + (to - from + 1), Cell{' ', LocalScreen.attribute});
}

void BlankRow(int row) { BlankColumns(row, LocalScreen.windowLeft, LocalScreen.windowRight); }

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

void ScreenSetWindow(int left, int top, int right, int bottom) {
  // A bad window is refused whole, so the old one and its cursor stay; CellAt relies on these
  // bounds.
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

void ScreenGotoXY(int column, int row) {
  // With windowLeft 10, column 1 gives 10 + 1 - 1 = 10. A target outside the window leaves the
  // cursor where it was.
  const int absoluteColumn = LocalScreen.windowLeft + column - 1;
  const int absoluteRow = LocalScreen.windowTop + row - 1;
  if (!InWindow(absoluteColumn, absoluteRow)) return;
  LocalScreen.cursorColumn = absoluteColumn;
  LocalScreen.cursorRow = absoluteRow;
}

int ScreenWhereX() { return LocalScreen.cursorColumn - LocalScreen.windowLeft + 1; }

int ScreenWhereY() { return LocalScreen.cursorRow - LocalScreen.windowTop + 1; }

void ScreenPutChar(std::uint8_t c) {
  TextScreen& s = LocalScreen;
  switch (c) {
    case 7:
      // Only counted here; the curses terminal beeps once if the count has grown since its last
      // Show.
      ++s.beeps;
      return;
    case 8:
      // Moves without erasing, and stops at the window's left edge.
      if (s.cursorColumn > s.windowLeft) --s.cursorColumn;
      return;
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
    s.cursorColumn = s.windowLeft;
    NextRow();
  }
}

void ScreenPutGlyphs(const std::uint8_t* glyphs, std::size_t count) {
  TextScreen& s = LocalScreen;
  while (count > 0) {
    // The cells before the window's last column take the glyphs in a row; the last one wraps.
    const std::size_t room = std::size_t(std::max(0, s.windowRight - s.cursorColumn));
    // With the right edge at 80, the cursor at 78 and 5 glyphs, room is 2: columns 78 and 79 are
    // filled here, ScreenPutChar writes column 80 and wraps, and the next pass places the last 2.
    const std::size_t run = std::min(count, room);
    if (run > 0) {
      Cell* cell = &CellAt(s.cursorColumn, s.cursorRow);
      for (std::size_t i = 0; i < run; ++i) cell[i] = Cell{glyphs[i], s.attribute};
      s.cursorColumn += int(run);
    }
    glyphs += run;
    count -= run;
    if (count == 0) return;
    ScreenPutChar(*glyphs++);
    --count;
  }
}

void ScreenClearWindow() {
  // The first row is blanked cell by cell, the others are copies of it.
  const TextScreen& s = LocalScreen;
  BlankRow(s.windowTop);
  const Cell* blank = &CellAt(s.windowLeft, s.windowTop);
  const int width = s.windowRight - s.windowLeft + 1;
  for (int row = s.windowTop + 1; row <= s.windowBottom; ++row)
    std::copy(blank, blank + width, &CellAt(s.windowLeft, row));
  LocalScreen.cursorColumn = LocalScreen.windowLeft;
  LocalScreen.cursorRow = LocalScreen.windowTop;
}

void ScreenClearToEndOfLine() {
  BlankColumns(LocalScreen.cursorRow, LocalScreen.cursorColumn, LocalScreen.windowRight);
}

void ScreenScrollUp() {
  const TextScreen& s = LocalScreen;
  const int width = s.windowRight - s.windowLeft + 1;
  // Top to bottom, so each row is copied up before it is overwritten. The cursor stays put; a
  // one-row window is just blanked.
  for (int row = s.windowTop; row < s.windowBottom; ++row) {
    const Cell* below = &CellAt(s.windowLeft, row + 1);
    std::copy(below, below + width, &CellAt(s.windowLeft, row));
  }
  BlankRow(s.windowBottom);
}

Cell ScreenCell(int column, int row) {
  // Screen positions, regardless of the window.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return Cell{};
  return CellAt(column, row);
}

void ScreenSetCell(int column, int row, Cell cell) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  CellAt(column, row) = cell;
}

std::string ScreenRowText(int row) {
  std::string text;
  if (row < 1 || row > kScreenRows) return text;
  text.reserve(kScreenColumns);
  for (const Cell& cell : LocalScreen.cells[row - 1]) text.push_back(static_cast<char>(cell.character));
  return text;
}

std::string ScreenRowAttributes(int row) {
  std::string text;
  if (row < 1 || row > kScreenRows) return text;
  text.reserve(kScreenColumns);
  for (const Cell& cell : LocalScreen.cells[row - 1]) text.push_back(static_cast<char>(cell.attribute));
  return text;
}

}  // namespace tarvex
