#pragma once
// Between a child program and the caller's line, whatever its kind: the child's descriptor 3 is
// one end of a socket pair, and the door copies both ways through the line's own filters, so
// that a transfer program sees the caller's bytes as they were meant and its own go out escaped
// where the line speaks telnet, and so that the program's flush of its terminal (sz flushes when
// it ends) cannot throw away bytes the caller has not read yet, as it does on a pty. Bytes wait in
// the relay, a block at most each way, while the other side has no room.
#include <string>

#include "line/line.h"
#include "platform/wait.h"

namespace tarvex {

struct ChildRelay {
  int doorFd = -1;   // the door's end
  int childFd = -1;  // the child's end, which the door closes once the child has it
  std::string toCaller;
  std::string toChild;
  bool childOpen = true;  // the child's end has not been read to its end
};

// False, with errno, when no socket pair can be had.
bool OpenChildRelay(ChildRelay& relay);
void CloseChildRelay(ChildRelay& relay);

// Moves what is ready, never waiting: the child's bytes to the caller, and, with callerToChild,
// the caller's to the child. True when anything moved.
bool PumpChildRelay(ChildRelay& relay, Line& line, bool callerToChild);

// Adds to a wait what the relay needs: room on either side for what it holds, and new bytes
// where it has room for them.
void WatchChildRelay(const ChildRelay& relay, bool callerToChild, WaitSet& watched);

// After the child has ended: what it wrote last (a transfer's closing frames) still goes to
// the caller, until its end is closed or quiet, for a few seconds at most. The caller's bytes
// stay on the line for the door.
void DrainChildRelay(ChildRelay& relay, Line& line);

}  // namespace tarvex
