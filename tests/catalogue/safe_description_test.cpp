// Description lines and record fields as they may reach a terminal: what passes, what shows
// as blanks, and where the 42-byte cut falls.
#include "catalogue/description_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

// One blank stands for each byte replaced, so the expected line keeps the length of the input.
std::string Blanks(std::size_t count) { return std::string(count, ' '); }

TEST(SafeDescriptionTest, OnlyPrintableCharactersAndColourSequencesPassTheRestShowsAsBlanks) {
  struct Case {
    const char* what;
    std::string line;
    std::string shown;
  };
  const std::string colour = "\x1b[1;31mRed\x1b[0m";
  // Each sequence's length sets the count: ESC ] 0 ; plus the five letters of owned plus BEL is 10
  // bytes, hence Blanks(10). Literals are split where the next letter is a hex digit, which would
  // otherwise be read as part of the \x escape. At the cut, 38 letters and a 5-byte colour make
  // 43, so the m is lost and the four bytes left become blanks; 37 and 5 make 42 and the colour
  // stays whole.
  const Case cases[] = {
      {"window title", "A\x1b]0;owned\x07" "B", "A" + Blanks(10) + "B"},
      {"clipboard write", "\x1b]52;c;ZWNobw==\x07x", Blanks(16) + "x"},
      {"string ended by ESC \\", "\x1b]0;t\x1b\\ok", Blanks(7) + "ok"},
      {"string to the line's end", "ok\x1b]0;title", "ok" + Blanks(9)},
      {"device control string", "\x1bPq#0;2\x1b\\z", Blanks(9) + "z"},
      {"clear screen", "\x1b[2Jtext", Blanks(4) + "text"},
      {"private parameters", "\x1b[?25lx", Blanks(6) + "x"},
      {"colour kept", colour, colour},
      {"colour reset without parameters", "\x1b[mplain", "\x1b[mplain"},
      {"colon parameters are no colour", "\x1b[38:5:1mX", Blanks(9) + "X"},
      {"an intermediate is no colour", "\x1b[1 mX", Blanks(5) + "X"},
      {"reset terminal", "\x1b" "cX", Blanks(2) + "X"},
      {"character set designation", "\x1b(BX", Blanks(3) + "X"},
      {"ESC as the last byte", "abc\x1b", "abc "},
      {"ESC before ESC", "\x1b\x1b[1mX", " \x1b[1mX"},
      {"CSI broken by another CSI", "\x1b[\x1b[1mX", Blanks(2) + "\x1b[1mX"},
      {"CSI broken by a letter", "\x1b[1\x82", Blanks(3) + "\x82"},
      {"bell", "ding\x07", "ding "},
      {"delete", "a\x7f" "b", "a b"},
      {"NUL", std::string("a\0b", 3), "a b"},
      {"CR LF TAB FF", "a\rb\nc\td\fe", "a b c d e"},
      {"0x9B is the cent sign", "5\x9b \x9b" "2J", "5\x9b \x9b" "2J"},
      {"code page 437 letters", "M\x81ller \x8e\x99\x9a \xc4\xdb\xff", "M\x81ller \x8e\x99\x9a \xc4\xdb\xff"},
      {"cut to 42", std::string(60, 'x'), std::string(42, 'x')},
      {"colour cut by the 42", std::string(38, 'a') + "\x1b[31mX", std::string(38, 'a') + Blanks(4)},
      {"colour ending at 42", std::string(37, 'a') + "\x1b[31mX", std::string(37, 'a') + "\x1b[31m"},
      {"string cut by the 42", std::string(30, 'a') + "\x1b]0;" + std::string(20, 't') + "\x07",
       std::string(30, 'a') + Blanks(12)},
  };
  for (const Case& c : cases) {
    const std::string shown = SafeDescriptionLine(c.line);
    EXPECT_EQ(shown, c.shown) << c.what;
    // Blanking keeps the length: lines up to 42 bytes keep their size and longer ones end at
    // exactly 42.
    EXPECT_EQ(shown.size(), std::min<std::size_t>(c.line.size(), 42)) << c.what;
    // Blanking must not leave bytes that join into a new sequence, so a second pass has to change
    // nothing.
    EXPECT_EQ(SafeDescriptionLine(shown), shown) << c.what << ": a safe line is kept as it is";
  }
}

TEST(SafeDescriptionTest, AShorterRowCutsFirstAndBlanksTheColourItLeftUnfinished) {
  const std::string line = "Fast " + std::string("\x1b[1;33m") + "and small";
  // The colour sequence takes bytes 6 to 12. A limit of 11 drops its final m and the six bytes
  // left turn blank; 12 keeps it whole, and 13 lets one letter follow.
  EXPECT_EQ(SafeDescriptionLine(line, 11), "Fast " + Blanks(6));
  EXPECT_EQ(SafeDescriptionLine(line, 12), "Fast \x1b[1;33m");
  EXPECT_EQ(SafeDescriptionLine(line, 13), "Fast \x1b[1;33ma");
}

TEST(SafeDescriptionTest, FieldsShowEveryControlByteAndEverySequenceAsBlanks) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Fields are stricter than description lines: even the complete colour sequence in the first
  // case becomes four blanks. The high byte \x8e still passes.
  const Case cases[] = {
      {"A\x1b[1mB.ZIP", "A" + Blanks(4) + "B.ZIP"},
      {"\x1b[2J.ZIP", Blanks(4) + ".ZIP"},
      {"03/07\x07/94", "03/07 /94"},
      {"12\t3", "12 3"},
      {"\x8e" "BER.ZIP", "\x8e" "BER.ZIP"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeFieldText(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace tarvex
