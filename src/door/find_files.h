#pragma once
// The menus' Search Files and New Files, offered when the sysop sets TARVEX_FIND=1, and the
// last visit each session leaves for New Files.
#include <string>

namespace tarvex {

// The menus' keys for Search Files and New Files.
inline constexpr const char* kFindKeys = "SN";

// TARVEX_FIND is exactly "1".
bool FindChoicesOffered();
// Asks for a text of up to 20 characters and lists every live record whose name or description
// holds it, in any letter case; an empty answer goes back to the menu.
void SearchFiles();
// Asks for a date, offering the caller's last visit, and lists every live record of that day or
// later; an empty answer lists every live record.
void NewFiles();
// Today's date as the catalogue writes dates, MM/DD/YY.
std::string TodayText();
// The end of a session of the caller named: TARVEX.USR gets today as the last visit. The
// session is over, so a lock held elsewhere is waited for plainly, and for less than a second:
// a lock that stays taken ends the program (EAGAIN), as a failed step does; otherwise answers 0
// or the errno of a failed write.
int KeepLastVisit(const std::string& name);

}  // namespace tarvex
