// TARVEX10: the real Linux layer under the door.
#include <string>
#include <vector>

#include "door/door_main.h"
#include "line/line.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "screen/terminal.h"

int main(int argc, char** argv) {
  using namespace tarvex;
  InstallSignalHandlers();
  bool lineIsTerminal = LineIsDoorsTerminal();
  Platform platform;
  platform.files = &RealFiles();
  platform.clock = &RealClock();
  platform.process = &RealProcessRunner();
  platform.locks = &RealLocks();
  // The door reaches its clock, terminal and other services through program-wide accessors such as
  // TheClock and TheTerminal, so all three installs must come before DoorMain.
  InstallPlatform(platform);
  InstallLines(Lines{&RealLineOpener()});
  InstallScreen(Screen{&RealTerminal(lineIsTerminal)});
  // The program name is dropped, because the door takes its first parameter as the configuration
  // file.
  std::vector<std::string> parameters(argv + 1, argv + argc);
  return DoorMain(parameters);
}
