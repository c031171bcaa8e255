#pragma once
// Inside the Linux layer only: how its code sleeps so that an end signal always wakes it.
// SIGHUP and SIGTERM are blocked while the door works and let through only for the time of a
// wait; one that arrives just before the wait stays pending and ends the wait at once.
#include <poll.h>

namespace tarvex {

// poll with the end signals let through. Returns as poll does; -1 with errno EINTR when a
// signal arrived (EndSignalReceived tells whether it was an end signal). timeoutMs < 0: no
// limit.
int PollWithEndSignals(pollfd* fds, nfds_t count, int timeoutMs);

// In a forked child before exec: the signal mask and the handling of SIGHUP, SIGTERM and
// SIGPIPE as the door found them at start, so the child does not inherit the door's choices.
void RestoreSignalsForChild();

}  // namespace tarvex
