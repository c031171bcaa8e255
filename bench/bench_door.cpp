/*
 * Opens a pseudo-terminal pair and starts the door on its slave end. CallerPty::Open has to
 * succeed first, because StartDoor needs the slave's path.
 */
#include "bench/bench_door.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "doorkit/console.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "line/line.h"
#include "platform/platform.h"
#include "platform/program_exit.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"

namespace tarvex::bench {

bool CallerPty::Open() {
  // O_NOCTTY keeps the pty from becoming this process's controlling terminal.
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  // ptsname may reuse its buffer on the next call, so the path is copied into the string at once.
  slave = ptsname(master);
  return true;
}

void CallerPty::Close() {
  if (master >= 0) close(master);
  // Makes a second Close do nothing.
  master = -1;
}

bool StartDoor(const std::string& slave, bool graphics) {
  setenv("TARVEX_COM1", slave.c_str(), 1);
  Platform platform;
  platform.files = &RealFiles();
  platform.clock = &RealClock();
  platform.process = &RealProcessRunner();
  InstallPlatform(platform);
  InstallLines(Lines{&RealLineOpener()});
  InstallScreen(Screen{&RealTerminal(true)});
  ResetSession();
  ResetSerial();
  ResetScreen();
  ResetConsole();
  ScreenSetWindow(1, 1, kScreenColumns, 23);
  DoorSession.userName = "Bench Caller";
  DoorSession.lineSpeed = 38400;
  DoorSession.comPort = 1;
  DoorSession.minutesLeft = 1000;
  DoorSession.graphics = graphics;
  DoorSession.startTime = TheClock().Now();
  // A ProgramExit thrown while opening becomes a false result, so the benchmark can report it and
  // go on.
  try {
    ComOpen(1);
  } catch (const ProgramExit&) {
    return false;
  }
  ComConfigure(38400, 8, 0, 1);
  return ComIsOpen();
}

}  // namespace tarvex::bench
