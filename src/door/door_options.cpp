#include "door/door_options.h"

#include <cerrno>
#include <string>

#include "doorkit/session.h"
#include "doorkit/startup.h"
#include "doorkit/textfile.h"
#include "platform/program_exit.h"

namespace tarvex {

void ReadDoorOptions() {
  const std::string name = CommandLine.empty() ? std::string() : CommandLine.front();
  TextFile file;
  int error = 0;
  // A failure must not end the program as a normal end would.
  if (!OpenTextFile(name, file, error)) RunTimeError(error != 0 ? error : EIO);
  auto readLine = [&file](std::string& line) {
    line.clear();  // a line beyond the end of the file is empty
    ReadTextLine(file, line);
  };
  std::string skipped;
  for (int n = 1; n <= 5; ++n) readLine(skipped);
  readLine(DoorConfig.sysopLevel);
  readLine(DoorConfig.downloadProgram);
  readLine(DoorConfig.allowOverTime);
}

bool IsSysop() { return std::to_string(DoorSession.securityLevel) == DoorConfig.sysopLevel; }

}  // namespace tarvex
