#pragma once
// Removing the records marked deleted from TARVEX.DAT, and the session's request to do so.
// Owns PackRequest.
#include <cstdint>

namespace tarvex {

// 2 when the record editor saved a record this session; no other value is ever stored. The
// door packs at a normal end when it is 2.
inline constexpr std::int16_t kPackRequested = 2;
extern std::int16_t PackRequest;

// Copies the live records, in their order and numbered 1, 2, 3 ..., behind a zero placeholder
// into a work file and puts that in the catalogue's place in one step. Until that step the old
// catalogue is whole, after it the packed one is: a failure at any step (it ends the program
// with a run-time error) never leaves fewer records. The new file has the old one's permission
// bits; a TARVEX.DAT that is a symbolic link keeps being one, and its target is replaced.
// Holds the exclusive catalogue lock from start to end.
void PackDatabase();

}  // namespace tarvex
