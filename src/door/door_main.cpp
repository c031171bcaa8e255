#include "door/door_main.h"

#include <cstdint>
#include <exception>
#include <string>

#include "browse/file_list.h"
#include "browse/marklist.h"
#include "browse/work_place.h"
#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "catalogue/last_visits.h"
#include "catalogue/pack.h"
#include "door/caller_menu.h"
#include "door/door_options.h"
#include "door/find_files.h"
#include "door/sysop_menu.h"
#include "door/title_screen.h"
#include "doorkit/caller_keys.h"
#include "doorkit/console.h"
#include "doorkit/door_log.h"
#include "doorkit/keywait.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "doorkit/statusline.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"

namespace tarvex {

namespace {

constexpr const char* kDoorTitle = "TARVEX v1.0";
constexpr const char* kCatalogueBusy = "The file catalogue is busy; please try again later.";
// As long as the other messages of a session's end stay on the sysop's screen.
constexpr int kCatalogueBusyPauseMs = 1000;

// A std::exception that escapes the door is a fault of the program itself, not an end the door
// knows; the BBS gets a code no input/output error number uses.
constexpr int kProgramFault = 255;

// The code of the end a stage came to: the code of its ProgramExit, 0 when it returned, or
// kProgramFault for an escaped fault (whose text is kept for the sysop).
template <typename Stage>
int RunToEnd(Stage stage, std::string& fault) {
  try {
    stage();
  } catch (const ProgramExit& end) {
    return end.code;
  } catch (const std::exception& error) {
    fault = error.what();
    return kProgramFault;
  }
  return 0;
}

// The first lock is taken before the title, so the caller may see nothing else of the door: the
// text stands on a line of its own, whatever the screen showed before.
void TellCatalogueBusy() {
  DoorSetColor(14, 0);
  DoorWriteLine("");
  DoorWriteLine(kCatalogueBusy);
  TheTerminal().Show(LocalScreen);
  DoorPause(kCatalogueBusyPauseMs);
}

void RunDoor(const std::vector<std::string>& parameters) {
  InitDoorKit(parameters);
  SetCatalogueLockWait(CatalogueLockWait{SupervisedPause, TellCatalogueBusy});
  // Only the all-files list's Zmodem command line reads the number from here on; the driver
  // keeps the port it opened.
  DoorSession.comPort = 1;
  DoorSession.doorTitle = kDoorTitle;
  OpenDatabase();
  TitleScreen();
  ReadDoorOptions();
  if (IsSysop())
    SysopMenu();
  else
    CallerMenu();
  if (PackRequest == kPackRequested) {
    PackDatabase();
    LogCatalogueChange("pack", PackRecordCount, "TARVEX.DAT");
  }
  EndProgram(0);
}

// With the find choices offered, a session that came to an end the door knows (a Quit, a
// hang-up, the limits, F9, an end signal) was a visit; one stopped by a run-time error or a
// fault keeps the last visit before. A failure to keep it does not change how the session
// ended. Without the choices the door writes no TARVEX.USR.
void KeepVisit() {
  int error = 0;
  std::string fault;
  const int code = RunToEnd([&error] { error = KeepLastVisit(DoorSession.userName); }, fault);
  if (code != 0 || error != 0) LogVisitNotKept(kVisitsName, code != 0 ? code : error);
}

}  // namespace

int DoorMain(const std::vector<std::string>& parameters) {
  std::string fault;
  int code = RunToEnd([&] { RunDoor(parameters); }, fault);
  RemoveWorkPlace();
  if (FindChoicesOffered() && code == 0 && fault.empty() &&
      NotedSessionEnd() != EndReason::StartupError && !DoorSession.userName.empty())
    KeepVisit();
  // The kit's shutdown does not end the program itself; should it all the same, the end that
  // brought the program here keeps its code, unless the shutdown failed by a fault of its own.
  std::string shutdownFault;
  RunToEnd(ShutdownDoorKit, shutdownFault);
  if (fault.empty() && !shutdownFault.empty()) {
    fault = shutdownFault;
    code = kProgramFault;
  }
  Terminal& terminal = TheTerminal();
  terminal.Show(LocalScreen);
  terminal.Close();
  if (!fault.empty()) terminal.WritePlain("TARVEX10: internal error: " + fault + "\r\n");
  LogSessionEnd(code, fault);
  return code;
}

void ResetDoor() {
  CommandLine.clear();
  ResetSession();
  ResetSerial();
  ResetCallerKeys();
  ResetConsole();
  ResetStatusLine();
  ResetScreen();
  ResetDatabase();
  ResetMarkList();
  RemoveWorkPlace();
  ResetListView();
  ClearEndSignal();
  ResetDoorLog();
  PackRequest = 0;
}

}  // namespace tarvex
