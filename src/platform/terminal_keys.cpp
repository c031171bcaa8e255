#include "platform/terminal_keys.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

namespace tarvex {

namespace {

struct CursesKey {
  int keyCode;
  LocalKey key;
};

LocalKey Extended(std::uint8_t scanCode) { return LocalKey{0, scanCode}; }

// The keys of the PC keyboard as ncurses names them. The keypad's corner keys (A1, A3, C1, C3)
// are Home, PgUp, End and PgDn with Num Lock off, as on the PC.
const std::array<CursesKey, 28> kCursesKeys = {{
    {KEY_F(1), Extended(0x3B)},    {KEY_F(2), Extended(0x3C)},  {KEY_F(3), Extended(0x3D)},
    {KEY_F(4), Extended(0x3E)},    {KEY_F(5), Extended(0x3F)},  {KEY_F(6), Extended(kScanF6)},
    {KEY_F(7), Extended(kScanF7)}, {KEY_F(8), Extended(0x42)},  {KEY_F(9), Extended(kScanF9)},
    {KEY_F(10), Extended(kScanF10)}, {KEY_F(11), Extended(0x85)}, {KEY_F(12), Extended(0x86)},
    {KEY_HOME, Extended(kScanHome)}, {KEY_UP, Extended(kScanUp)}, {KEY_PPAGE, Extended(0x49)},
    {KEY_LEFT, Extended(kScanLeft)}, {KEY_RIGHT, Extended(kScanRight)},
    {KEY_END, Extended(0x4F)},     {KEY_DOWN, Extended(kScanDown)}, {KEY_NPAGE, Extended(0x51)},
    {KEY_IC, Extended(0x52)},      {KEY_DC, Extended(0x53)},    {KEY_BTAB, Extended(0x0F)},
    {KEY_A1, Extended(kScanHome)}, {KEY_A3, Extended(0x49)},    {KEY_C1, Extended(0x4F)},
    {KEY_C3, Extended(0x51)},      {KEY_BACKSPACE, LocalKey{8, 0}},
}};

// Code point -> code-page-437 byte for the upper half, built once from the glyph table.
const std::map<char32_t, std::uint8_t>& UpperHalfByGlyph() {
  static const std::map<char32_t, std::uint8_t> table = [] {
    std::map<char32_t, std::uint8_t> byGlyph;
    for (int c = 128; c < 256; ++c) byGlyph.emplace(FirstCodePoint(Cp437Glyph(std::uint8_t(c))), c);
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
  if (size == 0 || at + size > text.size()) return 0xFFFD;
  if (size == 1) return lead;
  char32_t code = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (next & 0x3F);
  }
  length = size;
  return code;
}

}  // namespace

LocalKey PcKeyOfCursesKey(int keyCode) {
  if (keyCode == KEY_ENTER) return LocalKey{13, 0};
  for (const CursesKey& entry : kCursesKeys)
    if (entry.keyCode == keyCode) return entry.key;
  return LocalKey{0, 0};
}

bool PcKeyOfCharacter(char32_t character, LocalKey& key) {
  if (character == 127) {
    key = LocalKey{8, 0};
    return true;
  }
  if (character < 128) {
    key = LocalKey{std::uint8_t(character), 0};
    return true;
  }
  const auto& table = UpperHalfByGlyph();
  auto found = table.find(character);
  if (found == table.end()) return false;
  key = LocalKey{found->second, 0};
  return true;
}

std::string Utf8ToCp437(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    char32_t code = DecodeAt(text, at, length);
    at += length;
    if (code < 128) {
      out.push_back(char(code));
      continue;
    }
    auto found = UpperHalfByGlyph().find(code);
    if (found != UpperHalfByGlyph().end()) out.push_back(char(found->second));
  }
  return out;
}

char32_t FirstCodePoint(const std::string& text) {
  if (text.empty()) return 0xFFFD;
  std::size_t length = 1;
  return DecodeAt(text, 0, length);
}

}  // namespace tarvex
