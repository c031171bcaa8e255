#pragma once
// The two status rows (24-25) and the sysop's function keys at the local keyboard.
#include <cstdint>

namespace tarvex {

void DrawStatusLine(bool full);
void RedrawStatusLine();
// Reads one waiting local key: an ordinary key's character, or 0 after acting on a function
// key (or for an extended key that means nothing).
std::uint8_t HandleLocalKey();
void HideCursor();
void RestoreCursor();

// For tests: forgets the remembered cursor shape.
void ResetStatusLine();

}  // namespace tarvex
