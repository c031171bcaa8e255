/*
 * Checks how text files are split into lines, how numbers are read from them and how they are
 * opened. Most tests put the content straight into a TextFile, so they need no disk; the last
 * group goes through OpenTextFile with real files. The reading functions share the position in the
 * TextFile, so each call goes on where the one before stopped.
 */
#include "doorkit/textfile.h"

#include <cerrno>
#include <filesystem>

#include "startup_fixture.h"

namespace tarvex {
namespace {

std::vector<std::string> AllLines(const std::string& content) {
  TextFile file{content};
  std::vector<std::string> lines;
  std::string line;
  while (ReadTextLine(file, line)) lines.push_back(line);
  // The read that fails at the end must also empty the string, so no caller mistakes the previous
  // line for a new one.
  EXPECT_TRUE(line.empty());
  return lines;
}

TEST(TextFileLines, EndAtCrLfLfOrALoneCr) {
  struct Case {
    std::string content;
    std::vector<std::string> want;
  };
  // A line end closes a line and does not open another, so "two\r\n" at the end adds no empty
  // line. The case with a NUL gives its lengths, 6 and 4, because a plain literal would stop at
  // the NUL.
  const Case cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\n\r\ntwo", {"one", "", "two"}},     // last line without a line end
      {"one\n\rtwo", {"one", "", "two"}},         // LF then a lone CR: two line ends
      {"\r\n", {""}},
      {std::string("a\0b\xff\r\n", 6), {std::string("a\0b\xff", 4)}},  // junk is just bytes
  };
  for (const Case& c : cases) EXPECT_EQ(AllLines(c.content), c.want) << c.content;
}

TEST(TextFileLines, LongLineIsCutAt255AndTheRestSkipped) {
  // The 45 characters past 255 must vanish, not come back as a line of their own before "next".
  std::string content = std::string(300, 'x') + "\r\nnext\r\n";
  std::vector<std::string> lines = AllLines(content);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST(TextFileNumbers, ReadAsPascalReadsAnInteger) {
  struct Case {
    std::string content;
    bool ok;
    std::int32_t value;
    std::string nextLine;  // what the following line read gives
  };
  // A number must be followed by a blank, a line end or the end of the content: "2400 BAUD" gives
  // 2400, but "2400,N" is refused. Whether it succeeds or fails, the read uses up the rest of that
  // line, so the next read starts at "next".
  const Case cases[] = {
      {"19200\r\nnext", true, 19200, "next"},
      {"  \t 42  rest of line\r\nnext", true, 42, "next"},
      {"\r\n\r\n  7\r\nnext", true, 7, "next"},  // empty lines before the number are passed over
      {"2400 BAUD,N,8,1\r\nnext", true, 2400, "next"},
      {"2400\tBAUD\nnext", true, 2400, "next"},
      {"-5\rnext", true, -5, "next"},
      {"+12\nnext", true, 12, "next"},
      {"2147483647", true, 2147483647, ""},
      {"-2147483648", true, INT32_MIN, ""},
      {"2147483648\r\nnext", false, 0, "next"},
      {"99999999999\r\nnext", false, 0, "next"},
      {"12AB\r\nnext", false, 0, "next"},
      {"2400,N,8,1\r\nnext", false, 0, "next"},
      {"FAST\r\nnext", false, 0, "next"},
      {"-\r\nnext", false, 0, "next"},
      {"$1F\r\nnext", false, 0, "next"},
      {"", false, 0, ""},
      {"  \r\n \r\n", false, 0, ""},  // nothing but blanks to the end: no number
  };
  for (const Case& c : cases) {
    TextFile file{c.content};
    std::int32_t value = 0;
    EXPECT_EQ(ReadTextNumber(file, value), c.ok) << c.content;
    // After a failure the value is not checked, so callers must go by the result alone.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.content;
    }
    std::string line;
    ReadTextLine(file, line);
    EXPECT_EQ(line, c.nextLine) << c.content;
  }
}

TEST(TextFileDecimal, WholeTextWithOptionalSign) {
  struct Case {
    std::string text;
    bool decimal;
    bool fits;
    std::int32_t value;
  };
  // Form and range are judged apart: 99999999999 is decimal text but does not fit 32 bits, while
  // leading zeros do not count against the size, so the long one is 12.
  const Case cases[] = {
      {"0", true, true, 0},         {"15", true, true, 15},
      {"-3", true, true, -3},       {"+3", true, true, 3},
      {"", false, false, 0},        {"/L", false, false, 0},
      {" 5", false, false, 0},      {"5 ", false, false, 0},
      {"5x", false, false, 0},      {"+", false, false, 0},
      {"99999999999", true, false, 0},
      {"00000000000000000000012", true, true, 12},
  };
  for (const Case& c : cases) {
    // A marker no case expects as its value: ParseDecimal must leave the caller's variable
    // untouched when it fails.
    std::int32_t value = -99;
    EXPECT_EQ(IsDecimalText(c.text), c.decimal) << c.text;
    EXPECT_EQ(ParseDecimal(c.text, value), c.fits) << c.text;
    EXPECT_EQ(value, c.fits ? c.value : -99) << c.text;
  }
}

// Adds nothing to the fixture; it gives the tests that need real files a suite of their own.
class TextFileOpen : public StartupKitTest {};

TEST_F(TextFileOpen, ReadsTheWholeFileUpToCtrlZ) {
  WriteFile("T.TXT", "one\r\ntwo\x1a" "three\r\n");
  TextFile file;
  // Starts as neither success nor an errno value, so the 0 below must have been written by
  // OpenTextFile.
  int error = -1;
  ASSERT_TRUE(OpenTextFile("T.TXT", file, error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(file.opened);
  std::string line;
  EXPECT_TRUE(ReadTextLine(file, line));
  EXPECT_EQ(line, "one");
  EXPECT_TRUE(ReadTextLine(file, line));
  EXPECT_EQ(line, "two");
  // Ctrl-Z ends the text even though bytes follow it: "two" is a last line without a line end, and
  // "three" is never delivered.
  EXPECT_TRUE(TextEndOfFile(file));
  EXPECT_FALSE(ReadTextLine(file, line));
}

TEST_F(TextFileOpen, ReadsAFileLargerThanOneBuffer) {
  std::string content;
  // Comes to 16890 bytes. As every line differs, a block lost, repeated or swapped between reads
  // would break the comparison.
  for (int i = 0; i < 3000; ++i) content += std::to_string(i) + "\r\n";
  WriteFile("BIG.TXT", content);
  TextFile file;
  int error = 0;
  ASSERT_TRUE(OpenTextFile("BIG.TXT", file, error));
  EXPECT_EQ(file.content, content);
}

TEST_F(TextFileOpen, MissingFileOrDirectoryIsNotOpened) {
  std::filesystem::create_directory("DIR.TXT");
  struct Case {
    const char* name;
    int error;
  };
  // On Linux a directory can be opened for reading and only the read fails with EISDIR, so a
  // successful open is not enough to call the file opened.
  for (const Case& c : {Case{"NONE.TXT", ENOENT}, Case{"DIR.TXT", EISDIR}}) {
    TextFile file;
    int error = 0;
    EXPECT_FALSE(OpenTextFile(c.name, file, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_FALSE(file.opened) << c.name;
  }
}

}  // namespace
}  // namespace tarvex
