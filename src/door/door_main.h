#pragma once
// The door's life line: start-up, the title screen, the menus, the end. Returns the exit code;
// the only place that catches ProgramExit.
#include <string>
#include <vector>

namespace tarvex {

int DoorMain(const std::vector<std::string>& parameters);

// For tests: every program-wide record back to its initial value.
void ResetDoor();

}  // namespace tarvex
