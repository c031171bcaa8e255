#pragma once
// SIGHUP, SIGTERM, SIGINT and SIGQUIT (the BBS hanging up or ending the door) only set a flag;
// the next wait notices it and ends the session as a lost carrier does, and a running child is
// stopped first. SIGPIPE is ignored; SIGCHLD is set to its default.

namespace tarvex {

void InstallSignalHandlers();
bool EndSignalReceived();
// For tests, and for a test harness that simulates the BBS's signal.
void RaiseEndSignal();
void ClearEndSignal();

}  // namespace tarvex
