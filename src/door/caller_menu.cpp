/*
 * Runs the caller's main menu: clear the page, draw the box, wait for a permitted key, carry out
 * the choice, and start over until Q. The box comes in an ANSI and a plain form, picked by the
 * session's graphics setting. Page top, prompt and download choice are separate functions outside
 * the anonymous namespace, so other menus can use them.
 */
#include "door/caller_menu.h"

#include "browse/browse_prompt.h"
#include "browse/download.h"
#include "browse/file_list.h"
#include "browse/marklist.h"
#include "console/help_screens.h"
#include "console/output.h"
#include "door/all_files.h"
#include "door/find_files.h"
#include "door/menu_box.h"
#include "doorkit/console.h"
#include "doorkit/session.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

const char* const kTitle = "Tarvex v1.0";
const char* const kMenuKeys = "HFQVD";

std::string Repeated(char c, int count) { return std::string(count, c); }

// With the find choices the box is two rows taller and starts a row higher, so that its middle
// stays where it is.
void DrawAnsiBox(bool find) {
  const std::string empty = AnsiMenuEmptyRow();
  DoorSetColor(7, 0);
  NewLines(find ? 4 : 5);
  PrintLine(AnsiMenuTop());
  PrintLine(empty);
  PrintLine(AnsiMenuPair('V', "View Files    ", 'D', "DownLoad Files"));
  PrintLine(empty);
  if (find) {
    PrintLine(AnsiMenuPair('S', "Search Files  ", 'N', "New Files     "));
    PrintLine(empty);
  }
  PrintLine(AnsiMenuPair('H', "Help          ", 'Q', "Quit To BBS   "));
  PrintLine(empty);
  // The blue background is set again after the item, so that the nine blanks closing the row are
  // painted on it.
  PrintLine(AnsiMenuRow("       " + AnsiMenuItem('F', "DownLoad Files List") + "\x1b[44m" +
                        Repeated(' ', 9)));
  PrintLine(empty);
  PrintLine(AnsiMenuBottom());
}

void DrawPlainBox(bool find) {
  // An indent of 19 centres the 42-column box on 80 columns. Each row's text must fill exactly 40
  // columns between its two side blocks.
  const std::string indent = Repeated(' ', 19);
  const std::string empty = indent + "\xdb" + Repeated(' ', 40) + "\xdb";
  PrintLine(kTitle);
  NewLines(find ? 4 : 5);
  PrintLine(indent + Repeated('\xdc', 42));
  PrintLine(empty);
  PrintLine(indent + "\xdb [V] View Files      [D] DownLoad Files \xdb");
  PrintLine(empty);
  if (find) {
    PrintLine(indent + "\xdb [S] Search Files    [N] New Files      \xdb");
    PrintLine(empty);
  }
  PrintLine(indent + "\xdb [H] Help            [Q] Quit To BBS    \xdb");
  PrintLine(empty);
  PrintLine(indent + "\xdb       [F] DownLoad Files List          \xdb");
  PrintLine(empty);
  PrintLine(indent + Repeated('\xdf', 42));
}

void DownloadHeading() {
  NewPage();
  DoorSetColor(9, 0);
  PrintLine("                        File Size      DL Time      Total Bytes    Total Time");
  DoorSetColor(15, 0);
  // The rules and gaps add up to 80 columns (24 + 13 + 2 + 11 + 2 + 13 + 2 + 13), so none can be
  // widened without wrapping.
  PrintLine(Repeated(' ', 24) + Repeated('\xcd', 13) + "  " + Repeated('\xcd', 11) + "  " +
            Repeated('\xcd', 13) + "  " + Repeated('\xcd', 13));
}

}  // namespace

void MenuPageTop() {
  Counters.entryCount = 0;
  NewPage();
  DoorSetColor(3, 0);
  PrintLine(kTitle);
}

std::uint8_t MenuPrompt(const std::string& keys) {
  DoorSetColor(15, 0);
  PrintRepeated(" ", 37);
  Print("\xaf\xaf ");
  DoorSetColor(12, 0);
  std::uint8_t key = 0;
  // Keys outside the set are ignored, and the result is upper case, which the menu's switch relies
  // on.
  ChooseKey(key, keys);
  return key;
}

void DownloadChoice() {
  Counters.entryCount = 1;
  PrintLine("Download Files");
  // With files already marked, the entry screen is skipped and the download starts from those
  // marks.
  if (!AnyMarked()) {
    DownloadHeading();
    CollectDownloadEntries();
  }
  DownloadMarkedFiles();
}

void CallerMenu() {
  // Cleared once, before the loop, so going back to the menu after a choice does not reset the
  // count.
  Counters.markCount = 0;
  // Asked once, so that the box and the accepted keys agree for the whole stay in the menu.
  const bool find = FindChoicesOffered();
  for (;;) {
    MenuPageTop();
    if (DoorSession.graphics)
      DrawAnsiBox(find);
    else
      DrawPlainBox(find);
    // Without the find choices, S and N are not in the key set, so their cases cannot be reached.
    switch (MenuPrompt(find ? std::string(kMenuKeys) + kFindKeys : kMenuKeys)) {
      case 'S':
        SearchFiles();
        break;
      case 'N':
        NewFiles();
        break;
      case 'F':
        AllFilesList();
        break;
      case 'V':
        AnnounceChoice("View files");
        ListFiles();
        break;
      case 'Q':
        AnnounceChoice("Quit");
        return;
      case 'H':
        AnnounceChoice("Help");
        HelpScreens();
        break;
      case 'D':
        DownloadChoice();
        break;
    }
  }
}

}  // namespace tarvex
