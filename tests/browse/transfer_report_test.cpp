// The transfer log (DSZLOG) a transfer program writes, as the door reads it: one report per
// line that has one, whatever else the file holds.
#include "browse/transfer_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex {
namespace {

struct Report {
  std::string path;
  bool sent;
  bool operator==(const Report&) const = default;
};

// Reduces each parsed report to its path and its sent flag, so that a whole log can be compared
// with a literal list by one ==.
std::vector<Report> Parse(const std::string& text) {
  std::vector<Report> reports;
  for (const FileReport& report : ParseTransferLog(text)) reports.push_back({report.path, report.sent});
  return reports;
}

TEST(TransferReport, EachLineGivesItsPathAndWhetherTheFileWentThrough) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Report> want;
  };
  // The text between the letter and the path in a full-length line. It starts with blanks, so "Z"
  // + full keeps the letter a field of its own, and it ends with the 1024 after which the path
  // begins. That fixed start is what lets "my  odd file.zip" keep both of its inner blanks.
  const std::string full = "  46532 38400 bps 3200 cps   0 errors     0 1024 ";
  // In a short line such as "Z 100 files/A.ZIP -1" the path is found from the end instead. "Z a"
  // has too few fields and gives no report. Texts holding a NUL are built with an explicit length,
  // as a plain literal would end at it.
  const Case cases[] = {
      {"a sent file", "Z" + full + "/bbs/files/GAME.ZIP -1\n", {{"/bbs/files/GAME.ZIP", true}}},
      {"any other letter is sent", "Y" + full + "a -1\r\nx" + full + "b -1\n",
       {{"a", true}, {"b", true}}},
      {"E and L failed, in either case",
       "E" + full + "a -1\nL" + full + "b -1\ne" + full + "c -1\nl" + full + "d -1",
       {{"a", false}, {"b", false}, {"c", false}, {"d", false}}},
      {"a path with blanks, read after the block size", "Z" + full + "my  odd file.zip 17\n",
       {{"my  odd file.zip", true}}},
      {"a short line: the field before the last", "Z 100 files/A.ZIP -1\n",
       {{"files/A.ZIP", true}}},
      {"tabs are blanks", "Z\t100\tfiles/A.ZIP\t-1\n", {{"files/A.ZIP", true}}},
      {"no line end at the end", "Z" + full + "a -1", {{"a", true}}},
      {"lines that are no reports",
       "\n\n 46532 a -1\n9 46532 a -1\n\x1b[2J a -1\nZ a\nZ\n" + std::string("\0 x y", 5) + "\n",
       {}},
      {"a line longer than any report", "Z " + std::string(600, 'x') + " a -1\n", {}},
      {"a NUL inside a path stays in it, so it names no marked file",
       "Z 1 " + std::string("a\0b", 3) + " -1\n", {{std::string("a\0b", 3), true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(c.text), c.want);
  }
}

TEST(TransferReport, ThePathsLastLineDecidesAndOnlyItsExactPathCounts) {
  // A.ZIP fails and is then sent, B.ZIP goes the other way round, so neither "any success" nor
  // "first line wins" would pass both checks.
  const std::vector<FileReport> reports = ParseTransferLog(
      "E 0 files/A.ZIP -1\nZ 9 files/A.ZIP -1\nZ 9 files/B.ZIP -1\nE 0 files/B.ZIP -1\n"
      "Z 9 FILES/C.ZIP -1\n");
  EXPECT_EQ(ReportedSent(reports, "files/A.ZIP"), true);
  EXPECT_EQ(ReportedSent(reports, "files/B.ZIP"), false);
  // An empty optional means that no line names the path, which callers must keep apart from false,
  // a reported failure. Here the letters differ in case; below, the path is only the beginning of
  // a reported one.
  EXPECT_EQ(ReportedSent(reports, "files/C.ZIP"), std::nullopt);
  EXPECT_EQ(ReportedSent(reports, "files/A"), std::nullopt);
  EXPECT_EQ(ReportedSent(reports, ""), std::nullopt);
}

}  // namespace
}  // namespace tarvex
