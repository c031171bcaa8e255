#pragma once
// Catalogue texts (code page 437) written for Linux: UTF-8, every byte as the glyph the door's
// screen draws for it, so that no control byte of a record reaches a terminal or a parser.
#include <string>

namespace tarvex {

std::string DisplayText(const std::string& text);
// A CSV field (RFC 4180) of a text already in display form: quoted when it holds a comma, a
// quote or a line end. A text beginning with "=", "+", "-", "@", a tab or a CR gets a "'" in
// front, so that a spreadsheet shows it as text instead of running it as a formula.
std::string CsvField(const std::string& shown);
// A JSON string, quotes included.
std::string JsonString(const std::string& text);

}  // namespace tarvex
