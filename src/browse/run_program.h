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
// The text is not cut: Linux passes arguments of any length, so a batch of 20 paths is one run.
// transferLog, when not empty, is the file the program is told to report each transfer in
// (DSZLOG); otherwise the program gets no DSZLOG, not even one the BBS set for its own
// transfers, which are no business of the door's children.
RunResult RunProgram(const std::string& program, const std::string& parameters,
                     const std::string& transferLog = "");

}  // namespace tarvex
