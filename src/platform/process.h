#pragma once
// Runs another program and watches it until it ends.
#include <cstddef>
#include <string>
#include <vector>

namespace tarvex {

struct ProgramResult {
  int startError = 0;  // 0 ran; 2 not found; else the errno of the failed start
  int exitCode = 0;    // high byte how it ended (1: killed by a signal), low byte its code
};

// What a program run as a filter printed, and how its run ended.
struct ProgramOutput {
  ProgramResult result;
  std::string printed;    // its standard output, at most the bytes asked for
  bool cut = false;       // it printed more than that; it was stopped once that much was read
  bool timedOut = false;  // it ran past its time limit and was killed
};

class CallerLine;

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
                            CallerLine* line) = 0;
  // Runs program (a path) with the arguments, no shell, in a process group of its own, and
  // reads what it prints on its standard output through a pipe; /dev/null is its input and its
  // standard error, and it gets neither the terminal nor the line. At most mostBytes are read;
  // once that much has come, or timeLimitMs have passed, its whole group is killed. The read
  // never waits past the limit, and the group is gone when the call returns.
  virtual ProgramOutput RunForOutput(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     std::size_t mostBytes, int timeLimitMs) = 0;
};

ProcessRunner& RealProcessRunner();

}  // namespace tarvex
