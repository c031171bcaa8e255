#pragma once
// Inside the Linux layer only: how its code sleeps so that an end signal always wakes it.
// The end signals (SIGHUP, SIGTERM, SIGINT, SIGQUIT) are blocked while the door works and let
// through only for the time of a wait; one that arrives just before the wait stays pending and ends the wait at once.
#include <poll.h>

namespace tarvex {

// poll with the end signals let through. Returns as poll does; -1 with errno EINTR when a
// signal arrived (EndSignalReceived tells whether it was an end signal). timeoutMs < 0: no
// limit.
int PollWithEndSignals(pollfd* fds, nfds_t count, int timeoutMs);

// While a child program runs in the foreground of the sysop's terminal, SIGINT and SIGQUIT do
// not end the door.
void IgnoreKeyboardSignals(bool ignore);

// In a forked child before exec: the signal mask and the handling of the end signals and
// SIGPIPE as the door found them at start, so the child does not inherit the door's choices.
void RestoreSignalsForChild();

}  // namespace tarvex
