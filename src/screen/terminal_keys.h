#pragma once
// Inside the Linux layer: the PC meaning of what the terminal delivers. Pure functions of the
// decoded key, so the table is tested without a terminal.
#include <string>

#include "screen/terminal.h"

namespace tarvex {

// An ncurses function-key code (KEY_F(6), KEY_HOME, ...) as the PC key: an extended key with
// its scan code, or Backspace and keypad Enter as their characters; (0, 0) for a key the PC
// keyboard does not have.
LocalKey PcKeyOfCursesKey(int keyCode);

// A typed character (a Unicode code point) as the PC key: ASCII as itself, except DEL, which
// terminals send for the Backspace key and becomes 8; any other character as the code-page-437
// byte drawn with that glyph. False when code page 437 has no such glyph.
bool PcKeyOfCharacter(char32_t character, LocalKey& key);

}  // namespace tarvex
