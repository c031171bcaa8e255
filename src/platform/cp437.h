#pragma once
// Code page 437, the PC's character set, and Unicode: the one table behind the local screen, the
// setup program's screen and every conversion of typed or shown text.
#include <cstdint>
#include <string>

namespace tarvex {

// Unicode (UTF-8) glyph of a code-page-437 byte, as the PC draws it: control codes show as
// their glyphs (1 a smiling face, 27 a left arrow...), 0 as a blank.
const char* Cp437Glyph(std::uint8_t c);

// The text with every byte turned into its glyph, except CR, LF, BEL and TAB, which keep their
// meaning: for plain lines written to a terminal.
std::string Cp437ToUtf8(const std::string& text);

// The byte whose glyph a code point is: ASCII as itself, any other character as the byte of the
// upper half drawn with that glyph. False when code page 437 has no such glyph (a control
// code's glyph does not give the control code back).
bool Cp437OfCodePoint(char32_t codePoint, std::uint8_t& byte);

// UTF-8 text in code page 437; characters without a glyph are dropped.
std::string Utf8ToCp437(const std::string& text);

// The code point of one UTF-8 glyph (the first character of text); 0xFFFD when malformed.
char32_t FirstCodePoint(const std::string& text);

}  // namespace tarvex
