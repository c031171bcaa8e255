// tarvex-files on the real file system.
#include <iostream>
#include <string>
#include <vector>

#include "files_tool/tool_main.h"
#include "platform/locks.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace tarvex;
  Platform platform;
  platform.files = &RealFiles();
  platform.locks = &RealLocks();
  platform.process = &RealProcessRunner();  // arj, for ARJ descriptions
  // The commands reach files, locks and other programs through the installed platform, so it must
  // be in place before FilesToolMain runs, which may change directory at once.
  InstallPlatform(platform);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const int code = FilesToolMain(arguments, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
