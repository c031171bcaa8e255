#include "files_tool/text_output.h"

#include "platform/cp437.h"

namespace tarvex {

std::string DisplayText(const std::string& text) {
  std::string out;
  for (char c : text) out += Cp437Glyph(static_cast<std::uint8_t>(c));
  return out;
}

std::string CsvField(const std::string& shown) {
  if (shown.find_first_of(",\"\n") == std::string::npos) return shown;
  std::string out = "\"";
  for (char c : shown) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : DisplayText(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace tarvex
