#pragma once
// The kit's front door: the command line, TARVEX.CFG lines 1-5, the caller (drop file or local
// logon), the line and the screen; and the one shutdown.
#include <string>
#include <vector>

namespace tarvex {

// The door's command-line parameters (without the program name). Owned by startup.cpp.
extern std::vector<std::string> CommandLine;

void InitDoorKit(const std::vector<std::string>& parameters);
void ReadDoorConfig();
// Runs at most once per program; does nothing before InitDoorKit began.
void ShutdownDoorKit();
// Two BEL characters and the message as one plain line before the screen is set up, then the
// end of the program with code 0.
[[noreturn]] void FatalStartupError(const std::string& message);
// A start-up line on the local side only (before the screen is set up).
void StartupLine(const std::string& text, bool endLine = true);

}  // namespace tarvex
