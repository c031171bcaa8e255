#pragma once
// The local PC text screen: 80 x 25 cells of a code-page-437 character and an attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink), with the window, cursor and attribute rules of
// the PC console. Pure code: the terminal only draws it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvex {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 7;
  bool operator==(const Cell&) const = default;
};

struct TextScreen {
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells{};  // [row - 1][column - 1]
  // The window, in absolute 1-based screen coordinates, inclusive.
  int windowLeft = 1;
  int windowTop = 1;
  int windowRight = kScreenColumns;
  int windowBottom = kScreenRows;
  // The cursor, in absolute 1-based screen coordinates.
  int cursorColumn = 1;
  int cursorRow = 1;
  std::uint8_t attribute = 7;
  bool cursorHidden = false;
  int beeps = 0;  // BEL characters written; the terminal sounds them when it draws
};

// The one local screen of the program.
extern TextScreen LocalScreen;

// Blank screen, full window, cursor home, attribute 7.
void ResetScreen();

// Sets the window (absolute, inclusive) and homes the cursor in it; an invalid window is ignored.
void ScreenSetWindow(int left, int top, int right, int bottom);
// Cursor position relative to the window, 1-based; a target outside the window is ignored.
void ScreenGotoXY(int column, int row);
int ScreenWhereX();
int ScreenWhereY();
// Writes one byte as the console does: 13 to column 1, 10 to the next row (scrolling the window
// at its bottom), 7 a beep, 8 one column left unless in column 1; every other byte as its glyph
// with the current attribute, continuing on the next row past the window's right edge.
void ScreenPutChar(std::uint8_t c);
// Writes count bytes as ScreenPutChar writes a glyph, none of them one of the four bytes it acts
// on (7, 8, 10, 13).
void ScreenPutGlyphs(const std::uint8_t* glyphs, std::size_t count);
// Blanks the window in the current attribute and homes the cursor.
void ScreenClearWindow();
// Blanks from the cursor to the window's right edge in the current attribute.
void ScreenClearToEndOfLine();
// Scrolls the window up one row, blanking the bottom row in the current attribute.
void ScreenScrollUp();

// For tests and rectangle copies: absolute, 1-based.
Cell ScreenCell(int column, int row);
void ScreenSetCell(int column, int row, Cell cell);
// Row as its 80 characters (code page 437 bytes) and, for attributes, as 80 bytes.
std::string ScreenRowText(int row);
std::string ScreenRowAttributes(int row);

}  // namespace tarvex
