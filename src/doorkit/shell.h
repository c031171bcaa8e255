#pragma once
// The sysop's command interpreter (Alt+D), with both screens restored afterwards.
#include <string>

namespace tarvex {

void DoorShell();

// The interpreter the shell runs: COMSPEC, else SHELL, else /bin/sh.
std::string CommandInterpreter();

}  // namespace tarvex
