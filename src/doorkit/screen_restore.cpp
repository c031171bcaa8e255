#include "doorkit/screen_restore.h"

#include <string>

#include "doorkit/console.h"
#include "doorkit/session.h"

namespace tarvex {

namespace {

constexpr int kPaintedRows = 23;
// The last row stops short of the bottom-right cells, so that painting it never scrolls.
constexpr int kLastRowColumns = 78;
// The painted text goes out in pieces that stay within the 255 characters of a text.
constexpr std::size_t kPieceSize = 200;

void Flush(std::string& piece) {
  if (piece.empty()) return;
  DoorWrite(piece);
  piece.clear();
}

}  // namespace

SavedScreen SaveDoorScreen() {
  SavedScreen saved;
  saved.column = ScreenWhereX();
  saved.row = ScreenWhereY();
  saved.foreground = CurrentForeground();
  saved.background = CurrentBackground();
  SaveScreenRect(1, 1, kScreenColumns, kScreenRows, saved.cells);
  return saved;
}

void RestoreDoorScreen(const SavedScreen& saved) {
  DoorSetColor(saved.foreground, saved.background);
  DoorClearScreen();

  std::string piece;
  int lastAttribute = 0;
  for (int row = 1; row <= kPaintedRows; ++row) {
    const int columns = row == kPaintedRows ? kLastRowColumns : kScreenColumns;
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = saved.cells[(row - 1) * kScreenColumns + (column - 1)];
      if (DoorSession.graphics && cell.attribute != lastAttribute) {
        piece += AnsiColorSequence(cell.attribute);
        lastAttribute = cell.attribute;
      }
      piece += char(cell.character);
      if (piece.size() >= kPieceSize) Flush(piece);
    }
  }
  Flush(piece);

  DoorSetColor(saved.foreground, saved.background);
  DoorWrite(" \b");
  DoorGotoXY(saved.column, saved.row);
}

}  // namespace tarvex
