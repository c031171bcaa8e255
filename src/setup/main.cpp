// TVSETUP: writes TARVEX.CFG from the sysop's answers.
#include "platform/signals.h"
#include "screen/terminal.h"
#include "setup/setup.h"

int main() {
  using namespace tarvex;
  // SIGHUP and SIGTERM end a run between keys, with the terminal given back.
  InstallSignalHandlers();
  return SetupMain(RealTerminalOnNormalScreen());
}
