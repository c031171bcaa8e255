#pragma once
// The seven drop-file readers: fill DoorSession from the BBS's file in DoorConfig.dropPath, or
// end the program with the reader's fatal message.
#include <string>

namespace tarvex {

// Runs the reader for the upper-cased keyword; false when the keyword names none.
bool ReadDropFile(const std::string& keyword);

}  // namespace tarvex
