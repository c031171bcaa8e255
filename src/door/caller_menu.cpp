#include "door/caller_menu.h"

#include "browse/browse_prompt.h"
#include "browse/download.h"
#include "browse/file_list.h"
#include "browse/marklist.h"
#include "console/help_screens.h"
#include "console/output.h"
#include "door/all_files.h"
#include "doorkit/console.h"
#include "doorkit/session.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

const char* const kTitle = "Tarvex v1.0";
const char* const kMenuKeys = "HFQVD";

const std::string kToColumn20 = "\x1b[19C";
const std::string kBlue = "\x1b[44m";

std::string Repeated(char c, int count) { return std::string(count, c); }

// One item of the ANSI box: bold yellow brackets, the letter in white, the label black on cyan.
std::string AnsiItem(char letter, const std::string& label) {
  return "\x1b[1;33;44m[\x1b[37m" + std::string(1, letter) + "\x1b[33m]" + kBlue + " " +
         "\x1b[30;46m" + label;
}

std::string AnsiRow(const std::string& inner) {
  return kToColumn20 + "\xdb" + kBlue + inner + kBlue + " \x1b[0m\xdb";
}

void DrawAnsiBox() {
  const std::string top = kToColumn20 + Repeated('\xdc', 42);
  const std::string empty = kToColumn20 + "\xdb" + kBlue + Repeated(' ', 40) + "\x1b[40m\xdb";
  const std::string bottom = kToColumn20 + Repeated('\xdf', 42);
  DoorSetColor(7, 0);
  NewLines(5);
  PrintLine(top);
  PrintLine(empty);
  PrintLine(AnsiRow(" " + AnsiItem('V', "View Files    ") + kBlue + "  " +
                    AnsiItem('D', "DownLoad Files")));
  PrintLine(empty);
  PrintLine(AnsiRow(" " + AnsiItem('H', "Help          ") + kBlue + "  " +
                    AnsiItem('Q', "Quit To BBS   ")));
  PrintLine(empty);
  PrintLine(AnsiRow("       " + AnsiItem('F', "DownLoad Files List") + kBlue +
                    Repeated(' ', 9)));
  PrintLine(empty);
  PrintLine(bottom);
}

void DrawPlainBox() {
  const std::string indent = Repeated(' ', 19);
  const std::string empty = indent + "\xdb" + Repeated(' ', 40) + "\xdb";
  PrintLine(kTitle);
  NewLines(5);
  PrintLine(indent + Repeated('\xdc', 42));
  PrintLine(empty);
  PrintLine(indent + "\xdb [V] View Files      [D] DownLoad Files \xdb");
  PrintLine(empty);
  PrintLine(indent + "\xdb [H] Help            [Q] Quit To BBS    \xdb");
  PrintLine(empty);
  PrintLine(indent + "\xdb       [F] DownLoad Files List          \xdb");
  PrintLine(empty);
  PrintLine(indent + Repeated('\xdf', 42));
}

void Announce(const std::string& word) {
  PrintLine(word);
  TheClock().Pause(250);
}

void DownloadHeading() {
  NewPage();
  DoorSetColor(9, 0);
  PrintLine("                        File Size      DL Time      Total Bytes    Total Time");
  DoorSetColor(15, 0);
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
  ChooseKey(key, keys);
  return key;
}

void DownloadChoice() {
  Counters.entryCount = 1;
  PrintLine("Download Files");
  if (!AnyMarked()) {
    DownloadHeading();
    CollectDownloadEntries();
  }
  DownloadMarkedFiles();
}

void CallerMenu() {
  Counters.markCount = 0;
  for (;;) {
    MenuPageTop();
    if (DoorSession.graphics)
      DrawAnsiBox();
    else
      DrawPlainBox();
    switch (MenuPrompt(kMenuKeys)) {
      case 'F':
        AllFilesList();
        break;
      case 'V':
        Announce("View files");
        ListFiles();
        break;
      case 'Q':
        Announce("Quit");
        return;
      case 'H':
        Announce("Help");
        HelpScreens();
        break;
      case 'D':
        DownloadChoice();
        break;
    }
  }
}

}  // namespace tarvex
