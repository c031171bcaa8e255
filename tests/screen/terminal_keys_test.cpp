/*
 * Checks the two translations that turn local keyboard input into PC keys: curses key codes become
 * a character and scan code pair, and typed Unicode characters become code page 437 bytes. In the
 * pairs expected here, a key that types something has scan code 0, and a key known only by its
 * scan code has character 0. Input without a counterpart gives two zeros from the first
 * translation and false from the second.
 */
#include "screen/terminal_keys.h"

#include <gtest/gtest.h>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace tarvex {
namespace {

TEST(PlatformTerminalKeys, CursesKeysBecomeThePcKeysTheDoorActsOn) {
  struct Case {
    int keyCode;
    std::uint8_t character;
    std::uint8_t scanCode;
  } cases[] = {
      {KEY_F(1), 0, 0x3B},        {KEY_F(6), 0, kScanF6},     {KEY_F(7), 0, kScanF7},
      {KEY_F(9), 0, kScanF9},     {KEY_F(10), 0, kScanF10},   {KEY_HOME, 0, kScanHome},
      {KEY_UP, 0, kScanUp},       {KEY_DOWN, 0, kScanDown},   {KEY_LEFT, 0, kScanLeft},
      {KEY_RIGHT, 0, kScanRight}, {KEY_DC, 0, 0x53},          {KEY_A1, 0, kScanHome},
      {KEY_BACKSPACE, 8, 0},      {KEY_ENTER, 13, 0},
      {KEY_F(20), 0, 0},          {KEY_MOUSE, 0, 0},  // no such PC key: nothing
  };
  for (const Case& c : cases) {
    LocalKey key = PcKeyOfCursesKey(c.keyCode);
    EXPECT_EQ(key.character, c.character) << c.keyCode;
    EXPECT_EQ(key.scanCode, c.scanCode) << c.keyCode;
  }
}

TEST(PlatformTerminalKeys, TypedCharactersBecomeCodePage437Bytes) {
  struct Case {
    char32_t typed;
    bool known;
    std::uint8_t character;
  } cases[] = {
      {U'a', true, 'a'},      {U'\r', true, 13},    {27, true, 27},       {3, true, 3},
      {127, true, 8},  // the Backspace key of most terminals
      {U'ü', true, 0x81},     {U'░', true, 0xB0},   {U'■', true, 0xFE},   {U'€', false, 0},
      {U'☺', false, 0},  // a control code's glyph does not type the control code
  };
  for (const Case& c : cases) {
    // Starting from 99 shows that a known character sets both fields: a scan code left alone would
    // fail the check for 0.
    LocalKey key{99, 99};
    EXPECT_EQ(PcKeyOfCharacter(c.typed, key), c.known) << std::uint32_t(c.typed);
    if (c.known) {
      EXPECT_EQ(key.character, c.character) << std::uint32_t(c.typed);
      EXPECT_EQ(key.scanCode, 0);
    }
  }
}

}  // namespace
}  // namespace tarvex
