#pragma once
// The door's title screen: a double frame with the name and version above two personal
// computers joined by a line, in colour with cursor positioning for ANSI callers and as plain
// lines for the others.
#include <string>
#include <vector>

namespace tarvex {

// Draws the ANSI or the plain title, as graphics says, and waits for one key (discarded, not
// echoed).
void TitleScreen();

// The 17 plain lines, code page 437, trailing blanks cut; the last is "[Press Any Key]" after
// 32 blanks.
std::vector<std::string> PlainTitleLines();
// The ANSI title in the pieces it is written in (each well under 255 bytes): it clears the
// screen itself and leaves the caller's cursor at column 1 of row 21.
std::vector<std::string> AnsiTitleTexts();

}  // namespace tarvex
