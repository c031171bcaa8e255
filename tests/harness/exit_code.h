#pragma once
// Code under test that may end the program (EndProgram throws ProgramExit, which only DoorMain
// catches in the door itself).
#include <functional>

#include "platform/program_exit.h"

namespace tarvex {

// The exit code when the code ended the program, -1 when it returned.
inline int ExitCodeOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
  return -1;
}

}  // namespace tarvex
