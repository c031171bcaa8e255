// CsvField: RFC 4180 quoting, and cells a spreadsheet would run as a formula kept as text.
#include "files_tool/text_output.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

TEST(TextOutputTest, ACsvCellIsQuotedWhereItMustBeAndNeverStartsAFormula) {
  struct Case {
    std::string shown;
    std::string cell;
  };
  const Case cases[] = {
      {"GAME.ZIP", "GAME.ZIP"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1+1", "'+1+1"},
      {"-2+3", "'-2+3"},
      {"@SUM(1)", "'@SUM(1)"},
      {"\tx", "'\tx"},
      {"\rx", "'\rx"},
      {"=1\n=2", "\"'=1\n=2\""},  // the cell begins once, however many lines it holds
      {"1=1", "1=1"},
      {"a-b+c@d", "a-b+c@d"},
      {" =1", " =1"},
      {"'=1", "'=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.shown), c.cell) << c.shown;
}

}  // namespace
}  // namespace tarvex
