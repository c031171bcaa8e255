#pragma once
// The line input at TVSETUP's answer field.
#include <string>

#include "screen/terminal.h"

namespace tarvex {

// The longest answer the line input takes.
inline constexpr int kAnswerMax = 126;

// Reads one answer from the cursor on: typed characters are echoed in the current colour,
// Backspace removes the last one, Escape erases the line, Enter ends it; characters past
// kAnswerMax are dropped. False when the run is to end early: Ctrl-C, the terminal hung up, or
// an end signal.
bool ReadAnswer(Terminal& terminal, std::string& answer);

}  // namespace tarvex
