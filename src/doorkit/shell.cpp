#include "doorkit/shell.h"

#include <string>

#include "doorkit/console.h"
#include "doorkit/keywait.h"
#include "doorkit/screen_restore.h"
#include "doorkit/serial.h"
#include "line/line.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"

namespace tarvex {

std::string CommandInterpreter() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::string program = GetEnvironment(name);
    if (!program.empty()) return program;
  }
  return "/bin/sh";
}

void DoorShell() {
  const SavedScreen saved = SaveDoorScreen();
  DoorSetColor(14, 0);
  DoorWriteLine("");
  DoorWriteLine("Your sysop has dropped to DOS.....");

  std::string directory;
  if (int error = TheFiles().CurrentDirectory(directory)) RunTimeError(error);

  // The sysop's side only: the caller keeps the message above while the interpreter runs.
  LocalScreen.attribute = 7;
  ScreenClearWindow();
  const std::string hint = "Type EXIT to return to the door.....\r\n";
  LocalWrite(hint);
  TheTerminal().Show(LocalScreen);
  // A terminal hands its screen over by leaving it (curses leaves the alternate screen of an
  // xterm), which would take the hint with it: it is written again where the interpreter runs.
  if (TheTerminal().HasDisplay()) {
    TheTerminal().Suspend();
    TheTerminal().WritePlain(hint);
  }

  // The line stays open and configured meanwhile, as the serial port did, so that a program
  // the sysop starts from the interpreter finds it as descriptor 3. Whether the interpreter ran
  // is not looked at: one that cannot start simply returns at once.
  ComFlush();
  ThePlatform().process->Run(CommandInterpreter(), {}, ComLine());
  // A hang-up or an end signal stopped the interpreter: the session ends here.
  CheckSessionLine();

  // The interpreter may have changed directory; the door's files are in the old one.
  if (int error = TheFiles().ChangeDirectory(directory)) RunTimeError(error);

  RestoreScreenRect(1, 1, kScreenColumns, kScreenRows, saved.cells);
  ScreenGotoXY(saved.column, saved.row);
  RestoreDoorScreen(saved);
}

}  // namespace tarvex
