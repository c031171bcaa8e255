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
int DetectMultitasker();
void ReleaseTimeSlice();

// Seconds from one time of day to a later one, with 86400 added across midnight.
std::int32_t SecondsBetween(std::int32_t from, std::int32_t to);

}  // namespace tarvex
