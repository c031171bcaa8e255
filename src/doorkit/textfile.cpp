/*
 * Loads a whole file into memory, cuts it at the first Ctrl-Z, then hands out lines, tokens and
 * numbers by moving one cursor, position, through the bytes. The handle is closed before
 * OpenTextFile returns, so the readers work on memory alone. Line and token reads can be mixed on
 * one TextFile, since each leaves the cursor at the start of a line or at the end.
 */
#include "doorkit/textfile.h"

#include <algorithm>
#include <limits>

#include "doorkit/text.h"
#include "platform/platform.h"

namespace tarvex {

namespace {

constexpr char kCtrlZ = 0x1A;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Blanks and tabs end a number token and are passed over before one, as line ends are.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool AtEnd(const TextFile& file) { return file.position >= file.content.size(); }

// One line end: CR LF, LF, or a lone CR.
void SkipLineEnd(TextFile& file) {
  if (AtEnd(file)) return;
  char c = file.content[file.position];
  if (c == '\n') {
    ++file.position;
  } else if (c == '\r') {
    ++file.position;
    // CR LF counts as one end, but LF CR as two, with an empty line between.
    if (!AtEnd(file) && file.content[file.position] == '\n') ++file.position;
  }
}

void SkipRestOfLine(TextFile& file) {
  while (!AtEnd(file) && !IsLineEnd(file.content[file.position])) ++file.position;
  SkipLineEnd(file);
}

}  // namespace

bool OpenTextFile(const std::string& path, TextFile& file, int& error) {
  file = TextFile{};
  FileHandle handle;
  error = TheFiles().Open(path, OpenMode::Read, handle);
  if (error != 0) return false;
  file.opened = true;
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    error = TheFiles().Read(handle, buffer, sizeof buffer, got);
    if (error != 0) break;
    file.content.append(buffer, got);
    // A short read is taken as the end; a file of exactly 4096 bytes needs a second read, which
    // gets 0.
    if (got < sizeof buffer) break;
  }
  int closeError = TheFiles().Close(handle);
  // A read error outranks the close error.
  if (error == 0) error = closeError;
  if (error != 0) return false;
  // A DOS text file ends at its first Ctrl-Z, whatever follows it.
  std::size_t ctrlZ = file.content.find(kCtrlZ);
  if (ctrlZ != std::string::npos) file.content.resize(ctrlZ);
  return true;
}

bool TextEndOfFile(const TextFile& file) { return AtEnd(file); }

bool ReadTextLine(TextFile& file, std::string& line) {
  line.clear();
  if (AtEnd(file)) return false;
  std::size_t start = file.position;
  while (!AtEnd(file) && !IsLineEnd(file.content[file.position])) ++file.position;
  // The cursor is already past the whole line, so of 300 characters the last 45 are dropped, not
  // returned as the next line.
  line = file.content.substr(start, std::min(file.position - start, kMaxText));
  SkipLineEnd(file);
  return true;
}

bool ReadTextToken(TextFile& file, std::string& token) {
  token.clear();
  while (!AtEnd(file) &&
         (IsBlank(file.content[file.position]) || IsLineEnd(file.content[file.position])))
    ++file.position;
  if (AtEnd(file)) return false;
  std::size_t start = file.position;
  while (!AtEnd(file) && !IsBlank(file.content[file.position]) &&
         !IsLineEnd(file.content[file.position]))
    ++file.position;
  token = file.content.substr(start, file.position - start);
  // From "12 34" the token is 12, and 34 is never seen.
  SkipRestOfLine(file);
  return true;
}

bool ReadTextNumber(TextFile& file, std::int32_t& value) {
  std::string token;
  // A token that fails to parse is still consumed with its line.
  return ReadTextToken(file, token) && ParseDecimal(token, value);
}

bool IsDecimalText(const std::string& text) {
  std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

bool ParseDecimal(const std::string& text, std::int32_t& value) {
  if (!IsDecimalText(text)) return false;
  bool negative = text[0] == '-';
  std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // One past the largest magnitude, so that -2147483648 still fits.
  const std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Checked after each digit, so magnitude stays below 22 billion and cannot overflow 64 bits,
    // however long the text.
    if (magnitude > limit) return false;
  }
  // 2147483648 passes the loop but fits only with a minus.
  if (!negative && magnitude == limit) return false;
  value = std::int32_t(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace tarvex
