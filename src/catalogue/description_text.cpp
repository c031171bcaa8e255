#include "catalogue/description_text.h"

namespace tarvex {

namespace {

constexpr std::size_t kLineWidth = 42;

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

}  // namespace tarvex
