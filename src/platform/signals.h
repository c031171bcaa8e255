#pragma once
// SIGHUP and SIGTERM (the BBS hanging up or ending the door) only set a flag; the next wait
// notices it and ends the session as a lost carrier does. SIGPIPE is ignored.

namespace tarvex {

void InstallSignalHandlers();
bool EndSignalReceived();
// For tests, and for a test harness that simulates the BBS's signal.
void RaiseEndSignal();
void ClearEndSignal();

}  // namespace tarvex
