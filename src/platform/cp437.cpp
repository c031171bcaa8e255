/*
 * Converts text between code page 437 and UTF-8 from a single table of 256 glyphs. A byte becomes
 * text by indexing the table. The way back decodes UTF-8 one code point at a time and looks it up
 * in a reverse map, built on first use from the table's upper half. Malformed input becomes
 * U+FFFD, which is no glyph of the table, so it is dropped like a character the code page lacks.
 */
#include "platform/cp437.h"

#include <cstddef>
#include <map>

namespace tarvex {

namespace {

// The glyphs the PC's character generator draws for code page 437. Byte 0 and 255 (the
// non-breaking space) draw as plain blanks.
constexpr const char* kCp437Glyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 00
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 20
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 30
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 40
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 50
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 60
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 70
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",  // F0
};

// Code point -> code-page-437 byte for the upper half, built once from the glyph table.
const std::map<char32_t, std::uint8_t>& UpperHalfByGlyph() {
  static const std::map<char32_t, std::uint8_t> table = [] {
    std::map<char32_t, std::uint8_t> byGlyph;
    // Entry 255 is a blank too and is filed under code point 32, but Cp437OfCodePoint answers
    // everything below 128 before it looks here, so a space stays byte 32.
    for (int c = 128; c < 256; ++c) byGlyph.emplace(FirstCodePoint(kCp437Glyphs[c]), c);
    return byGlyph;
  }();
  return table;
}

// Length of the UTF-8 sequence that begins with this byte; 0 for a byte that cannot begin one.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Decodes the sequence at text[at]; sets length to the bytes it spans (at least 1).
char32_t DecodeAt(const std::string& text, std::size_t at, std::size_t& length) {
  auto lead = static_cast<unsigned char>(text[at]);
  std::size_t size = SequenceLength(lead);
  length = 1;
  // length stays 1 on a failure, so Utf8ToCp437 steps over one byte and its loop keeps moving,
  // whether the lead is bad or the text ends inside a sequence.
  if (size == 0 || at + size > text.size()) return 0xFFFD;
  if (size == 1) return lead;
  // The mask keeps the lead's payload bits: for three bytes 0x7F >> 3 is 0x0F. E2 98 BA gives 2,
  // then 0x98, then 0x263A, the code point of glyph 1.
  char32_t code = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    auto next = static_cast<unsigned char>(text[at + i]);
    // Only the lead byte is given up here: C3 41 yields U+FFFD and then 'A', so the character
    // after a broken sequence survives.
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (next & 0x3F);
  }
  length = size;
  return code;
}

}  // namespace

const char* Cp437Glyph(std::uint8_t c) { return kCp437Glyphs[c]; }

std::string Cp437ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<std::uint8_t>(ch);
    // Byte 27 is not spared, so an escape sequence in the text shows as an arrow and plain
    // characters instead of reaching the terminal as a command.
    if (c == '\r' || c == '\n' || c == 7 || c == '\t') {
      out.push_back(ch);
    } else {
      out += kCp437Glyphs[c];
    }
  }
  return out;
}

bool Cp437OfCodePoint(char32_t codePoint, std::uint8_t& byte) {
  if (codePoint < 128) {
    byte = std::uint8_t(codePoint);
    return true;
  }
  const auto& table = UpperHalfByGlyph();
  auto found = table.find(codePoint);
  if (found == table.end()) return false;
  byte = found->second;
  return true;
}

std::string Utf8ToCp437(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    char32_t code = DecodeAt(text, at, length);
    at += length;
    std::uint8_t byte;
    if (Cp437OfCodePoint(code, byte)) out.push_back(char(byte));
  }
  return out;
}

char32_t FirstCodePoint(const std::string& text) {
  // DecodeAt reads text[at] at once, so an empty string has to be answered before the call.
  if (text.empty()) return 0xFFFD;
  std::size_t length = 1;
  return DecodeAt(text, 0, length);
}

}  // namespace tarvex
