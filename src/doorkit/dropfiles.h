#pragma once
// The drop-file readers, one per BBS family: fill DoorSession from the BBS's file in DoorConfig.dropPath, or
// end the program with the reader's fatal message.
#include <string>

namespace tarvex {

// Runs the reader for the upper-cased keyword; false when the keyword names none.
bool ReadDropFile(const std::string& keyword);

// Something of that name is there (the name not empty). A directory or an unreadable file
// counts as present, so that it gets the opening failure rather than "not found".
bool DropFileExists(const std::string& path);
// Removes blanks (code 32) from the front and the back; other whitespace stays.
void TrimSpaces(std::string& text);

}  // namespace tarvex
