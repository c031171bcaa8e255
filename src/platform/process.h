#pragma once
// Runs another program and watches it until it ends.
#include <string>
#include <vector>

namespace tarvex {

struct ProgramResult {
  int startError = 0;  // 0 ran; 2 not found; else the errno of the failed start
  int exitCode = 0;    // high byte how it ended (1: killed by a signal), low byte its code
};

class Line;

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs program (a path) with the arguments, no shell, in a process group of its own. The
  // child gets the local terminal (or /dev/null when headless) on 0, 1 and 2, and, when there
  // is a line, one end of a socket pair as descriptor 3 with TARVEX_LINE_FD=3 in its
  // environment, which the door relays to the line both ways until the child has ended and its
  // last bytes are out. The terminal is
  // handed over and taken back around it. An end signal or the line's hang-up meanwhile stops
  // the child (SIGTERM to its group, SIGKILL after a grace) and the run counts as failed; so
  // does a child whose end cannot be learned. The child is killed when the door dies, even by
  // SIGKILL; its own children are its concern.
  virtual ProgramResult Run(const std::string& program, const std::vector<std::string>& arguments,
                            Line* line) = 0;
};

ProcessRunner& RealProcessRunner();

}  // namespace tarvex
