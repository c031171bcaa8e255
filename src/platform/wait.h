#pragma once
// The door's one wait: it sleeps in poll until something it watches needs attention, an end
// signal arrives, or the time is up. The waiter says what it watches, as a select loop's
// caller does; nothing is looked up in a shared record.

namespace tarvex {

class CallerLine;
class LocalTerminal;

struct WaitSet {
  LocalTerminal* keyboard = nullptr;  // local keys, those the terminal has read ahead included
  CallerLine* line = nullptr;    // the caller's line: its hang-up always wakes the wait
  bool lineInput = true;         // and its input, unless a child program reads the line
  int child = -1;                // a running child's pidfd: wakes the wait when it has ended
  bool lineOutput = false;       // room to write on the line, while output waits for it
  int relay = -1;                // the door's end of a child's relay (a socket pair)
  bool relayInput = false;       // the child has written
  bool relayOutput = false;      // the child can take the caller's bytes
};

// The real wait behind RealClock().WaitForInput and the process runner. Returns at once after
// an end signal, for a key the terminal holds, or while the line stays hung up; callers that
// wait in a loop test what they watch on each pass.
void WaitForEvents(const WaitSet& watched, int milliseconds);

}  // namespace tarvex
