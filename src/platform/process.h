#pragma once
// Runs another program and waits for it.
#include <string>
#include <vector>

namespace tarvex {

struct ProgramResult {
  int startError = 0;  // 0 ran; 2 not found; else the errno of the failed start
  int exitCode = 0;    // high byte how it ended (1: killed by a signal), low byte its code
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs program (a path) with the arguments, no shell. The child gets the local terminal (or
  // /dev/null when headless) on 0, 1 and 2, and lineFd, when not -1, as descriptor 3 with
  // TARVEX_LINE_FD=3 in its environment. The terminal is handed over and taken back around it.
  virtual ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                            int lineFd) = 0;
};

ProcessRunner& RealProcessRunner();

}  // namespace tarvex
