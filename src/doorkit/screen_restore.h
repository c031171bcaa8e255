#pragma once
// The local screen as chat and the shell find it, and the restore that gives it back to both
// sides when they end.
#include <vector>

#include "screen/text_screen.h"

namespace tarvex {

struct SavedScreen {
  std::vector<Cell> cells;  // all 80 x 25 cells, row after row
  int column = 1;           // the cursor, relative to the work window
  int row = 1;
  int foreground = 7;
  int background = 0;
};

// Takes the whole local screen, the cursor and the current colours.
SavedScreen SaveDoorScreen();
// Clears both sides (the status rows drawn over), paints rows 1-23 of the saved screen to the
// caller and the local screen alike, in its colours when ANSI is on, and puts the colour and
// the cursor back.
void RestoreDoorScreen(const SavedScreen& saved);

}  // namespace tarvex
