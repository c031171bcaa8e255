/*
 * Turns the text of a FILES.BBS list into entries and judges the names such a list gives.
 * ParseFilesBbs sorts each line as a continuation, a comment or a new entry, and AddText wraps the
 * description into the entry's fixed lines. The count of description lines used is kept in
 * ParseFilesBbs and belongs to the newest entry. The parser does not call ListNameProblem, so
 * names come out unjudged.
 */
#include "files_tool/files_bbs.h"

namespace tarvex {

namespace {

constexpr std::size_t kLineWidth = 42;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
  std::size_t from = 0, to = text.size();
  while (from < to && IsBlank(text[from])) ++from;
  while (to > from && IsBlank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Ctrl-Z is the DOS end-of-text mark. Text before it on the same line is still kept, by the
    // push after the loop.
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      // Taken as two line ends, CR LF would give an empty line, which closes the entry above and
      // throws off the line numbers.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    current += c;
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// "[05] text" or "[ 5] text": the counter some BBSes keep in front of the description.
std::string WithoutCounter(const std::string& text) {
  if (text.size() < 4 || text[0] != '[') return text;
  std::size_t close = text.find(']');
  // At most five characters fit between the brackets: "[12345] x" has its "]" at index 6 and
  // becomes "x", while a longer bracket stays part of the description.
  if (close == std::string::npos || close > 6) return text;
  for (std::size_t i = 1; i < close; ++i)
    if (!(text[i] >= '0' && text[i] <= '9') && text[i] != ' ') return text;
  return Trimmed(text.substr(close + 1));
}

// Appends text to the description, breaking it at blanks into lines of at most 42.
void AddText(FilesBbsEntry& entry, int& used, const std::string& text) {
  std::string rest = Trimmed(text);
  while (!rest.empty()) {
    // Tested only while text remains, so a description that exactly fills the last line is not
    // marked truncated.
    if (used == kDescriptionLines) {
      entry.truncated = true;
      return;
    }
    std::size_t cut = rest.size();
    if (cut > kLineWidth) {
      // The search includes index 42, so 42 characters followed by a blank stay on one line. A
      // longer word without a blank is cut at 42.
      cut = rest.rfind(' ', kLineWidth);
      if (cut == std::string::npos || cut == 0) cut = kLineWidth;
    }
    entry.description[used++] = Trimmed(rest.substr(0, cut));
    rest = Trimmed(rest.substr(cut));
  }
}

bool IsCommentLine(const std::string& line) {
  return line.empty() || line[0] == '-' || line[0] == ';' || line[0] == '#' || line[0] == '=';
}

}  // namespace

std::vector<FilesBbsEntry> ParseFilesBbs(const std::string& text) {
  std::vector<FilesBbsEntry> entries;
  int used = 0;
  bool open = false;  // continuation lines belong to the entry above
  int number = 0;
  for (const std::string& line : SplitLines(text)) {
    ++number;
    // No DOS file name begins with "|" or "+", so such a line continues the entry even when
    // the list puts the mark in the first column.
    if (!line.empty() && (IsBlank(line[0]) || line[0] == '|' || line[0] == '+')) {
      std::string more = Trimmed(line);
      // A line of blanks alone leaves the entry open, whereas an empty line closes it below.
      if (!open || more.empty()) continue;
      if (more[0] == '|' || more[0] == '+') more = more.substr(1);
      AddText(entries.back(), used, more);
      continue;
    }
    if (IsCommentLine(Trimmed(line))) {
      open = false;
      continue;
    }
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    FilesBbsEntry entry;
    entry.name = line.substr(0, end);
    entry.lineNumber = number;
    entries.push_back(entry);
    used = 0;
    open = true;
    AddText(entries.back(), used, WithoutCounter(Trimmed(line.substr(end))));
  }
  return entries;
}

std::string ListNameProblem(const std::string& name) {
  if (name.empty()) return "an empty name";
  for (char c : name)
    if (c == '/' || c == '\\') return "names a folder; a list names files of its own folder";
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
  // names would count as control characters.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "holds a control character";
  if (name[0] == '.') return "begins with a dot";
  return "";
}

}  // namespace tarvex
