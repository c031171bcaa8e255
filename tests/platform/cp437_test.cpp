#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

// The number of code points in a UTF-8 text.
int CodePoints(const std::string& text) {
  int count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

TEST(Cp437, EveryByteHasOneGlyph) {
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(CodePoints(Cp437Glyph(static_cast<std::uint8_t>(c))), 1) << c;
  }
  struct Case {
    std::uint8_t byte;
    const char* glyph;
  };
  for (const Case& c : {Case{0, " "}, {1, "☺"}, {2, "☻"}, {3, "♥"}, {27, "←"}, {'A', "A"},
                        {127, "⌂"}, {128, "Ç"}, {0xB0, "░"}, {0xC4, "─"}, {0xDB, "█"},
                        {0xE1, "ß"}, {0xFE, "■"}, {0xFF, " "}}) {
    EXPECT_STREQ(Cp437Glyph(c.byte), c.glyph) << int(c.byte);
  }
}

TEST(Cp437, PlainTextKeepsLineControlsAndShowsOtherBytesAsGlyphs) {
  EXPECT_EQ(Cp437ToUtf8("\x07\x07\xfe Error\r\n\tx\x01"), "\x07\x07■ Error\r\n\tx☺");
}

TEST(Cp437, TypedUtf8LineBecomesCodePage437WithoutUnknownCharacters) {
  EXPECT_EQ(Utf8ToCp437("J\xc3\xb6rg M\xc3\xbcller"), "J\x94rg M\x81ller");
  EXPECT_EQ(Utf8ToCp437("5\xe2\x82\xac!"), "5!");       // the euro sign has no glyph
  EXPECT_EQ(Utf8ToCp437("a\xc3"), "a");                 // cut in the middle of a character
  EXPECT_EQ(Utf8ToCp437("\xff\xfe" "ok"), "ok");         // not UTF-8 at all
}

}  // namespace
}  // namespace tarvex
