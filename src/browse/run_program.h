#pragma once
// Runs an external program (transfer programs, archivers, the command interpreter).
#include <string>

namespace tarvex {

struct RunResult {
  int startError = 0;  // 0 when it ran
  int exitCode = 0;
};

// Finds the program in the current directory or along PATH, hands ".BAT" files to the command
// interpreter, splits the parameter text on blanks into arguments (no shell) and waits.
RunResult RunProgram(const std::string& program, const std::string& parameters);

}  // namespace tarvex
