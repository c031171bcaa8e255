// ParseFilesBbs: the classic list's name lines, continuation lines, comments and line ends.
#include "files_tool/files_bbs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex {
namespace {

// One entry as "NAME@line: first / second ..." (and " [cut]" when the description did not fit),
// so a case reads as what a sysop would see imported.
std::vector<std::string> Shown(const std::string& list) {
  std::vector<std::string> shown;
  for (const FilesBbsEntry& entry : ParseFilesBbs(list)) {
    std::string text = entry.name + "@" + std::to_string(entry.lineNumber) + ":";
    for (const std::string& line : entry.description)
      if (!line.empty()) text += (text.back() == ':' ? " " : " / ") + line;
    if (entry.truncated) text += " [cut]";
    shown.push_back(text);
  }
  return shown;
}

TEST(FilesBbsTest, NameLinesContinuationLinesAndCommentsAsTheUsualListsWriteThem) {
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> want;
  };
  const std::string words42 = "abcdefghij abcdefghij abcdefghij abcdefghi";  // 42
  const Case cases[] = {
      {"name and description", "GAME.ZIP    A fine game\r\n", {"GAME.ZIP@1: A fine game"}},
      {"a tab after the name", "GAME.ZIP\tA fine game\r\n", {"GAME.ZIP@1: A fine game"}},
      {"a name alone", "README.TXT\r\nGAME.ZIP  Game\r\n", {"README.TXT@1:", "GAME.ZIP@2: Game"}},
      {"continued after blanks",
       "GAME.ZIP  A fine game\r\n             for two players\r\n",
       {"GAME.ZIP@1: A fine game / for two players"}},
      {"continued behind | and +",
       "GAME.ZIP  Game\r\n                  | line two\r\n   +line three\r\n",
       {"GAME.ZIP@1: Game / line two / line three"}},
      {"continued by | or + in the first column",
       "GAME.ZIP  Game\r\n| line two\r\n+line three\r\nTOOL.ARJ  Tool\r\n",
       {"GAME.ZIP@1: Game / line two / line three", "TOOL.ARJ@4: Tool"}},
      {"a download counter dropped", "GAME.ZIP  [05] Game\r\nTOOL.ARJ [ 5] Tool\r\n",
       {"GAME.ZIP@1: Game", "TOOL.ARJ@2: Tool"}},
      {"comments and headers",
       "; area 1\r\n-- Games --\r\n# note\r\n==========\r\nGAME.ZIP  Game\r\n",
       {"GAME.ZIP@5: Game"}},
      {"a blank line ends the entry: what is indented after it belongs to none",
       "GAME.ZIP  Game\r\n\r\n      stray\r\nTOOL.ARJ  Tool\r\n",
       {"GAME.ZIP@1: Game", "TOOL.ARJ@4: Tool"}},
      {"a line of blanks inside a description is skipped",
       "GAME.ZIP  Game\r\n     \r\n      more\r\n", {"GAME.ZIP@1: Game / more"}},
      {"LF line ends", "GAME.ZIP  Game\n   more\nTOOL.ARJ  Tool\n",
       {"GAME.ZIP@1: Game / more", "TOOL.ARJ@3: Tool"}},
      {"CR line ends, no end on the last line", "GAME.ZIP  Game\r   more\rTOOL.ARJ  Tool",
       {"GAME.ZIP@1: Game / more", "TOOL.ARJ@3: Tool"}},
      {"Ctrl-Z ends the list", "GAME.ZIP  Game\r\n\x1aTOOL.ARJ  Tool\r\n", {"GAME.ZIP@1: Game"}},
      {"a long line wrapped at blanks into lines of 42",
       "GAME.ZIP  " + words42 + " next words\r\n", {"GAME.ZIP@1: " + words42 + " / next words"}},
      {"a word longer than a line cut at 42",
       "GAME.ZIP  " + std::string(50, 'x') + "\r\n",
       {"GAME.ZIP@1: " + std::string(42, 'x') + " / " + std::string(8, 'x')}},
      {"more than ten lines marked cut",
       "GAME.ZIP  1\r\n" + [] {
         std::string more;
         for (int i = 2; i <= 11; ++i) more += "  " + std::to_string(i) + "\r\n";
         return more;
       }(),
       {"GAME.ZIP@1: 1 / 2 / 3 / 4 / 5 / 6 / 7 / 8 / 9 / 10 [cut]"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.list), c.want) << c.what;
}

TEST(FilesBbsTest, AnOverlongLineIsReadWholeAndEndsAtTheTenthLine) {
  std::string huge = "BIG.ZIP ";
  for (int i = 0; i < 2000; ++i) huge += "word ";
  const std::vector<FilesBbsEntry> entries = ParseFilesBbs(huge + "\r\nNEXT.ZIP  Next\r\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].truncated);
  for (const std::string& line : entries[0].description) {
    EXPECT_LE(line.size(), 42u);
    EXPECT_FALSE(line.empty());
  }
  EXPECT_EQ(entries[1].name, "NEXT.ZIP");
  EXPECT_EQ(entries[1].lineNumber, 2);
}

// A list from a CD or a file echo names files of its own folder and nothing else; the name is
// taken as the parser cuts it from its line (up to the first blank or tab).
TEST(FilesBbsTest, ANameWithAFolderALeadingDotOrAControlByteIsNoFileOfTheList) {
  struct Case {
    std::string name;
    std::string problem;  // a part of the reason; empty when the name is taken
  };
  const Case cases[] = {
      {"GAME.ZIP", ""},
      {"game.zip", ""},
      {"M\x81LLER.ZIP", ""},  // a code page 437 letter
      {"A.B.C", ""},
      {"TARVEX.DAT", ""},  // a name like any other; the folder is the list's
      {"../TARVEX.CFG", "names a folder"},
      {"../../private/KEYS.TXT", "names a folder"},
      {"/etc/passwd", "names a folder"},
      {"sub/GAME.ZIP", "names a folder"},
      {"GAME.ZIP/", "names a folder"},
      {"..\\TARVEX.CFG", "names a folder"},
      {"C:\\BBS\\GAME.ZIP", "names a folder"},
      {".", "begins with a dot"},
      {"..", "begins with a dot"},
      {".hidden", "begins with a dot"},
      {std::string("A\0B.ZIP", 7), "control character"},
      {"A\x01.ZIP", "control character"},
      {"A\x1b[2J.ZIP", "control character"},
      {"GAME.ZIP\x7f", "control character"},
      {"\x1f", "control character"},
      {"", "empty"},
  };
  for (const Case& c : cases) {
    const std::string problem = ListNameProblem(c.name);
    if (c.problem.empty()) EXPECT_EQ(problem, "") << c.name;
    else EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
  }
  // The parser hands such names on as the list spells them, line numbers and all.
  EXPECT_EQ(Shown("../TARVEX.CFG  Config\r\n.\\KEYS.TXT\r\nA\x01" "B  x\r\n"),
            (std::vector<std::string>{"../TARVEX.CFG@1: Config", ".\\KEYS.TXT@2:",
                                      "A\x01" "B@3: x"}));
}

}  // namespace
}  // namespace tarvex
