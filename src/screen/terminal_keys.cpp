#include "screen/terminal_keys.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <array>
#include <cstdint>

#include "platform/cp437.h"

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
  std::uint8_t byte;
  if (!Cp437OfCodePoint(character, byte)) return false;
  key = LocalKey{byte, 0};
  return true;
}

}  // namespace tarvex
