#include "catalogue/description_text.h"

namespace tarvex {

namespace {

constexpr std::size_t kLineWidth = 42;

constexpr char kEscape = '\x1b';
constexpr char kBell = '\x07';

bool Within(char c, int low, int high) {
  const int value = static_cast<unsigned char>(c);
  return value >= low && value <= high;
}

bool IsControl(char c) { return Within(c, 0, 31) || c == '\x7f'; }

// Introducers of the control strings, whose payload (a window title, clipboard text) runs to a
// BEL or ESC \ .
bool IntroducesString(char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

struct Sequence {
  std::size_t length = 0;
  bool colour = false;
};

// The escape sequence that starts with the ESC at `at`: as far as its bytes go by the rules a
// terminal reads them with, and whether it is a colour sequence. One that is broken off by a
// byte that cannot belong to it ends before that byte, which then stands on its own.
Sequence SequenceAt(const std::string& text, std::size_t at) {
  const std::size_t end = text.size();
  std::size_t i = at + 1;
  if (i == end) return {1, false};
  if (text[i] == '[') {
    // CSI: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, a final byte 0x40-0x7E.
    bool colourParameters = true;
    for (++i; i < end && Within(text[i], 0x30, 0x3f); ++i)
      colourParameters = colourParameters && (Within(text[i], '0', '9') || text[i] == ';');
    for (; i < end && Within(text[i], 0x20, 0x2f); ++i) colourParameters = false;
    if (i < end && Within(text[i], 0x40, 0x7e))
      return {i + 1 - at, colourParameters && text[i] == 'm'};
    return {i - at, false};
  }
  if (IntroducesString(text[i])) {
    for (++i; i < end; ++i) {
      if (text[i] == kBell) return {i + 1 - at, false};
      if (text[i] == kEscape && i + 1 < end && text[i + 1] == '\\') return {i + 2 - at, false};
    }
    return {end - at, false};
  }
  // Any other: intermediate bytes 0x20-0x2F, then one final byte 0x30-0x7E (ESC c, ESC ( B).
  while (i < end && Within(text[i], 0x20, 0x2f)) ++i;
  if (i < end && Within(text[i], 0x30, 0x7e)) return {i + 1 - at, false};
  return {i - at, false};
}

std::string Blanked(const std::string& text, bool keepColour) {
  std::string safe = text;
  for (std::size_t i = 0; i < safe.size();) {
    if (safe[i] == kEscape) {
      const Sequence sequence = SequenceAt(safe, i);
      if (!(keepColour && sequence.colour)) safe.replace(i, sequence.length, sequence.length, ' ');
      i += sequence.length;
      continue;
    }
    if (IsControl(safe[i])) safe[i] = ' ';
    ++i;
  }
  return safe;
}

}  // namespace

DescriptionLines DescriptionFromDiz(const std::string& text) {
  DescriptionLines lines;
  std::size_t line = 0;
  std::string current;
  for (std::size_t i = 0; i < text.size() && line < lines.size(); ++i) {
    const char c = text[i];
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines[line++] = current.substr(0, kLineWidth);
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    current += c;
  }
  if (line < lines.size() && !current.empty()) lines[line] = current.substr(0, kLineWidth);
  return lines;
}

std::string SafeDescriptionLine(const std::string& line, std::size_t width) {
  return Blanked(line.substr(0, width), true);
}

std::string SafeFieldText(const std::string& text) { return Blanked(text, false); }

}  // namespace tarvex
