#pragma once
// Time of day (for what is shown), elapsed time on a monotonic clock (for every limit and
// duration, so that a step of the wall clock neither ends nor lengthens a session), the 18.2 Hz
// tick, pauses and the wait for input. Nothing here spins: the real
// clock blocks in poll; the fake one moves virtual time forward instead of waiting.
#include <cstdint>

#include "platform/wait.h"

namespace tarvex {

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};

// The local calendar day (year in full, month and day from 1).
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  virtual CalendarDate Today() = 0;
  // Milliseconds on a monotonic clock from an arbitrary start.
  virtual std::int64_t ElapsedMs() = 0;
  // The PC's 18.2 Hz timer tick count, on the monotonic clock (it wraps; callers only compare
  // for change).
  virtual std::uint32_t Ticks() = 0;
  // A plain pause; keys typed meanwhile stay queued.
  virtual void Pause(int milliseconds) = 0;
  // Blocks until something the waiter watches needs attention (a local key, a byte from the
  // line, the line's hang-up, the child's end), an end signal arrives, or the time is up. A line
  // that has hung up stays "ready" for good: after a hang-up (and after an end signal) every
  // wait returns at once, so a caller that waits in a loop must test the carrier (and
  // EndSignalReceived) on each pass.
  virtual void WaitForInput(const WaitSet& watched, int milliseconds) = 0;
};

Clock& RealClock();

// Milliseconds on the system's monotonic clock, for the timeouts of the layer's own waits.
std::int64_t MonotonicMs();

}  // namespace tarvex
