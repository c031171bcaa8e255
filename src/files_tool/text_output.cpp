/*
 * Converts catalogue bytes for terminals, CSV and JSON. JsonString calls DisplayText itself, while
 * CsvField expects text already converted.
 */
#include "files_tool/text_output.h"

#include <string_view>

#include "platform/cp437.h"

namespace tarvex {

std::string DisplayText(const std::string& text) {
  std::string out;
  for (char c : text) out += Cp437Glyph(static_cast<std::uint8_t>(c));
  return out;
}

std::string CsvField(const std::string& shown) {
  std::string cell = shown;
  // Done before the quoting, so the mark lands inside the quotes: =1,2 becomes "'=1,2".
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos)
    cell.insert(0, 1, '\'');
  if (cell.find_first_of(",\"\n") == std::string::npos) return cell;
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : DisplayText(text)) {
    // Quote and backslash are the only escapes needed, as DisplayText has already turned control
    // bytes into glyphs.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace tarvex
