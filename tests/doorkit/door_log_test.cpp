/*
 * Checks that LogText puts a text in double quotes, backslash-escapes quotes and backslashes,
 * writes control bytes as \xNN and turns a code page 437 letter into UTF-8, so 0x81 becomes C3 BC.
 */
#include "doorkit/door_log.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(DoorLogTest, TextsAreQuotedWithControlBytesEscapedAndCp437AsGlyphs) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"JOHN CALLER", "\"JOHN CALLER\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"x\x1b[2J\r\n\x7f", "\"x\\x1b[2J\\x0d\\x0a\\x7f\""},
      {std::string("nul\0z", 5), "\"nul\\x00z\""},
      {"M\x81ller", "\"M\xc3\xbcller\""},  // u with diaeresis
  };
  for (const Case& c : cases) EXPECT_EQ(LogText(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace tarvex
