#pragma once
// TVSETUP: asks the sysop the eight questions on the local screen and writes TARVEX.CFG in the
// current directory.
#include <string>
#include <vector>

#include "screen/terminal.h"

namespace tarvex {

// The exit code of a run that ended before TARVEX.CFG was written: no terminal, Ctrl-C, a
// hang-up or an end signal. A run-time error's code is its error number.
inline constexpr int kSetupNotWritten = 1;

// The eight lines of TARVEX.CFG, CR LF after each, from the answers in question order: line 1
// upper-cased with WC written as GAP, lines 7 and 8 upper-cased, the others as typed.
std::string ConfigText(const std::vector<std::string>& answers);

// The whole program on the given terminal; answers the exit code.
int SetupMain(Terminal& terminal);

}  // namespace tarvex
