#pragma once
// The supervised key wait: the only place where the session is watched (carrier, inactivity,
// time limit, sysop keys). Owned state: keywait.cpp.
#include <cstdint>
#include <string>

namespace tarvex {

std::uint8_t DoorReadKey();
std::string DoorReadLine();
int MinutesUsed();
int MinutesLeft();
// A byte from the caller within the seconds given, or -1; ends the program silently on a lost
// carrier.
int WaitRemoteByte(int seconds);
bool DetectAnsi();
// Sleeps until a local key or, with a caller on line, a byte from the caller is waiting, for at
// most the time given. A local session does not watch the line, so that bytes queued there
// cannot cut the sleep short.
void WaitForKeyOrCaller(int milliseconds, bool online);
// A pause that ends the session as a wait does when the caller's carrier goes or an end signal
// comes, at once; local keys and the caller's bytes stay queued. For the waits that are not
// for input, such as the one for the catalogue lock.
void SupervisedPause(int milliseconds);
// Ends the session as a wait does when the caller's carrier is gone or an end signal came: for
// the places that return from a child program, which may have been stopped for that reason.
void CheckSessionLine();
int DetectMultitasker();
void ReleaseTimeSlice();

}  // namespace tarvex
