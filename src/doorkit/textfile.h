#pragma once
// Reading the door's text files line by line as the door always has: lines cut at 255
// characters (the rest skipped), CR LF, LF or a lone CR ending a line, Ctrl-Z ending the file.
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace tarvex {

struct TextFile {
  std::string content;
  std::size_t position = 0;
  bool opened = false;  // the open succeeded (a false OpenTextFile then means a read failure)
};

// Reads the whole file; false (errno in error) when it cannot be opened or read.
bool OpenTextFile(const std::string& path, TextFile& file, int& error);
bool TextEndOfFile(const TextFile& file);
// The next line; false at the end of the file (line left empty).
bool ReadTextLine(TextFile& file, std::string& line);
// The token a Read of a number takes: blanks and line ends skipped, the token up to a blank or
// the line end, the rest of that line skipped. False when no token is left.
bool ReadTextToken(TextFile& file, std::string& token);
// A number as a Read of a number does: ReadTextToken, then ParseDecimal. False when the token
// is missing, not decimal, or outside 32 bits.
bool ReadTextNumber(TextFile& file, std::int32_t& value);

// A whole text as a decimal integer: an optional sign and at least one digit, nothing else
// (no blanks). False when it is not one or does not fit in 32 bits; value is then untouched.
bool ParseDecimal(const std::string& text, std::int32_t& value);
// An optional sign and at least one digit, whatever the size of the number.
bool IsDecimalText(const std::string& text);

}  // namespace tarvex
