#pragma once
// The caller's line as the system's own pieces meet it: the one wait polls it, and a child
// program's run relays between the child and it. The line layer's lines are ones.
#include <memory>

namespace tarvex {

struct WaitSet;

// One child program's use of the line: the child's descriptor 3 is one end of a socket pair,
// and the door copies between the other end and the line through the line's own filters.
class LineRelay {
 public:
  virtual ~LineRelay() = default;
  // The child's end, which it gets as descriptor 3.
  virtual int ChildFd() = 0;
  // Once the child holds its end: the door's copy is closed, so that its end reads as the end.
  virtual void CloseChildEnd() = 0;
  // Moves what is ready both ways, never waiting. True when anything moved.
  virtual bool Pump() = 0;
  // Adds to a wait what the relay needs.
  virtual void Watch(WaitSet& watched) = 0;
  // After the child has ended: what it wrote last still goes to the caller.
  virtual void Drain() = 0;
};

class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // The descriptor a wait polls for input and hang-up; -1 for a line without one (the test
  // fake).
  virtual int Fd() = 0;
  // DCD on a tty with modem lines; on a pty, socket or pipe: the peer is still connected.
  virtual bool Carrier() = 0;
  // What the wait just saw on Fd(): poll's revents, 0 when its time ran out. A line may answer
  // the next Carrier from it instead of looking again, as long as nothing else came between.
  virtual void Watched(short revents) { (void)revents; }
  // A relay for one child's run; null, with errno, when none can be had.
  virtual std::unique_ptr<LineRelay> RelayForChild() = 0;
};

}  // namespace tarvex
