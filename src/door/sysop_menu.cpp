/*
 * Draws the sysop's menu and runs the chosen action, page after page, until Quit returns to the
 * door's main routine, which then packs the catalogue if a pack was requested. The box is drawn in
 * ANSI or plain text as the session's graphics flag says. One flag for the find choices steers
 * both the box and the accepted keys, so the two must change together.
 */
#include "door/sysop_menu.h"

#include <string>
#include <vector>

#include "browse/file_list.h"
#include "browse/marklist.h"
#include "console/help_screens.h"
#include "console/output.h"
#include "door/caller_menu.h"
#include "door/find_files.h"
#include "door/menu_box.h"
#include "doorkit/console.h"
#include "doorkit/keywait.h"
#include "doorkit/session.h"
#include "sysop/add_files.h"
#include "sysop/edit_records.h"

namespace tarvex {

namespace {

const char* const kTitle = "Tarvex v1.0";
const char* const kMenuKeys = "AQVEDH";

// Rows 7 to 15 of the ANSI box (6 to 16 with the find choices, so that its middle stays where
// it is), each placed absolutely; the cursor is handed from one row's string to the next with
// save and restore, and left on the row below the box.
void DrawAnsiBox(bool find) {
  const std::string empty = AnsiMenuEmptyRow();
  std::vector<std::string> rows = {
      AnsiMenuTop(),
      empty,
      AnsiMenuPair('A', "Add Files     ", 'V', "View Files    "),
      empty,
      AnsiMenuPair('D', "DownLoad Files", 'E', "Edit Files    "),
      empty,
  };
  if (find) {
    rows.push_back(AnsiMenuPair('S', "Search Files  ", 'N', "New Files     "));
    rows.push_back(empty);
  }
  rows.push_back(AnsiMenuPair('H', "Help          ", 'Q', "Quit To BBS   "));
  rows.push_back(empty);
  rows.push_back(AnsiMenuBottom());
  DoorSetColor(7, 0);
  // Without the find choices there are 9 rows, 7 to 15, and the cursor ends on row 16; with them
  // 11 rows, 6 to 16, and it ends on row 17.
  const int top = find ? 6 : 7;
  const int bottom = top + int(rows.size()) - 1;
  int row = top;
  for (const std::string& text : rows) {
    std::string piece = row > top ? "\x1b[u" : "";
    // Column 1 matters here: the row's text starts with a relative move of 19 columns to reach
    // column 20.
    piece += "\x1b[" + std::to_string(row) + ";1H" + text;
    piece += row < bottom ? "\x1b[s" : "\x1b[" + std::to_string(bottom + 1) + ";1H";
    Print(piece);
    ++row;
  }
  DoorSetColor(7, 0);
}

void DrawPlainBox(bool find) {
  const std::string indent(19, ' ');
  const std::string empty = indent + "\xdb" + std::string(40, ' ') + "\xdb";
  PrintLine(kTitle);
  // One blank line fewer makes up for the first of the two added rows, so the middle of the box
  // stays in place here too.
  NewLines(find ? 4 : 5);
  PrintLine(indent + std::string(42, '\xdc'));
  PrintLine(empty);
  // The blank after \xdb also ends the hex escape; a hex digit directly behind it would be read as
  // part of the same character. The items stand in the same columns as in the ANSI box.
  PrintLine(indent + "\xdb [A] Add Files       [V] View Files     \xdb");
  PrintLine(empty);
  PrintLine(indent + "\xdb [D] DownLoad Files  [E] Edit Files     \xdb");
  PrintLine(empty);
  if (find) {
    PrintLine(indent + "\xdb [S] Search Files    [N] New Files      \xdb");
    PrintLine(empty);
  }
  PrintLine(indent + "\xdb [H] Help            [Q] Quit To BBS    \xdb");
  PrintLine(empty);
  PrintLine(indent + std::string(42, '\xdf'));
}

void EditChoice() {
  AnnounceChoice("Edit Files");
  DoorSetColor(14, 0);
  Print("File To Edit : ");
  EditRecords(DoorReadLine());
}

}  // namespace

void SysopMenu() {
  // Cleared once, before the loop, so that files marked under View are still marked when a later
  // page's Download is chosen.
  Counters.markCount = 0;
  const bool find = FindChoicesOffered();
  for (;;) {
    MenuPageTop();
    if (DoorSession.graphics)
      DrawAnsiBox(find);
    else
      DrawPlainBox(find);
    DoorSetColor(7, 0);
    // MenuPrompt returns only upper-cased keys of the set it is given, so the switch needs no
    // default, and S and N cannot arrive while the find choices are off.
    switch (MenuPrompt(find ? std::string(kMenuKeys) + kFindKeys : kMenuKeys)) {
      case 'S':
        SearchFiles();
        break;
      case 'N':
        NewFiles();
        break;
      case 'A':
        AnnounceChoice("Add Files");
        AddFiles();
        break;
      case 'H':
        AnnounceChoice("Help");
        HelpScreens();
        break;
      case 'V':
        AnnounceChoice("View files");
        ListFiles();
        break;
      case 'Q':
        AnnounceChoice("Quit");
        return;
      case 'E':
        EditChoice();
        break;
      case 'D':
        DownloadChoice();
        break;
    }
  }
}

}  // namespace tarvex
