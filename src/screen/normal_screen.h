#pragma once
// A program that should leave what it drew on the terminal (TVSETUP) must not switch to the
// alternate screen: curses sends the description's smcup when it starts drawing and rmcup
// when it ends, and an xterm's rmcup brings back the screen as it was before. Curses offers
// no call to leave them out; it reads the terminal's description from the folder named by
// TERMINFO before any other, so the program gives it a copy of the description with those two
// strings absent.
#include <string>

namespace tarvex {

// Makes a private folder holding the compiled description of the terminal named term, with
// smcup and rmcup marked absent. Empty when there is no such description, it does not hold
// them, or the copy cannot be made: curses then uses the terminal as it is.
std::string DescriptionWithoutAlternateScreen(const std::string& term);

// The folder is needed only while curses reads the description.
void RemoveDescriptionCopy(const std::string& folder);

}  // namespace tarvex
