// TARVEX10: the real Linux layer under the door.
#include <string>
#include <vector>

#include "door/door_main.h"
#include "platform/platform.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  using namespace tarvex;
  InstallSignalHandlers();
  bool lineIsTerminal = LineIsDoorsTerminal();
  Platform platform;
  platform.files = &RealFiles();
  platform.clock = &RealClock();
  platform.terminal = &RealTerminal(lineIsTerminal);
  platform.lines = &RealLineOpener();
  platform.process = &RealProcessRunner();
  platform.locks = &RealLocks();
  InstallPlatform(platform);
  std::vector<std::string> parameters(argv + 1, argv + argc);
  return DoorMain(parameters);
}
