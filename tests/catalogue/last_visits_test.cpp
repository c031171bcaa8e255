/*
 * Tests the file that remembers the date of each caller's last visit. A line holds a date, a blank
 * and the name, with awkward bytes written as % escapes so that a name can neither break its line
 * nor look like a second field. RecordVisit and ForgetVisit rewrite the file and return 0 or an
 * error number; LastVisitDate and ReadVisits read it back. Names match in any letter case,
 * including the accented letters of code page 437.
 */
#include "catalogue/last_visits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/scenario.h"

namespace tarvex {
namespace {

TEST(LastVisitsTest, NamesOfAnyBytesComeBackAsTheyWereAndStayOnTheirLine) {
  Scenario scenario;
  scenario.WriteCatalogue({});
  const std::vector<std::string> names = {
      "John Caller", "%41 not an escape", "two\r\nlines", std::string("nul\0byte", 8),
      " leading and trailing ", "\x8E\x99 caller", "x",
  };
  for (const std::string& name : names) EXPECT_EQ(RecordVisit(name, "12/20/26"), 0);
  const std::string text = scenario.ReadFile(kVisitsName);
  // One line end per name proves that the CR and LF inside a name were escaped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), long(names.size()));
  EXPECT_EQ(text.substr(0, 21), "12/20/26 John%20Calle");
  for (const std::string& name : names) EXPECT_EQ(LastVisitDate(name), "12/20/26") << name;
  EXPECT_EQ(LastVisitDate("JOHN CALLER"), "12/20/26");
  EXPECT_EQ(LastVisitDate("\x84\x94 CALLER"), "12/20/26");  // the lower-case forms
  EXPECT_EQ(LastVisitDate("John"), "");
  // The same caller in other letters replaces the old entry instead of adding one: the number of
  // visits is unchanged, and the first entry now has the new spelling.
  EXPECT_EQ(RecordVisit("JOHN caller", "12/23/26"), 0);
  EXPECT_EQ(LastVisitDate("john caller"), "12/23/26");
  EXPECT_EQ(ReadVisits().size(), names.size());
  EXPECT_EQ(ReadVisits()[0].name, "JOHN caller");
  EXPECT_EQ(ForgetVisit("john CALLER"), 0);
  EXPECT_EQ(ForgetVisit("john CALLER"), ENOENT);
  EXPECT_EQ(LastVisitDate("John Caller"), "");
  // An empty name is accepted without an error but not stored. The count is one lower only because
  // of the visit forgotten above.
  EXPECT_EQ(RecordVisit("", "12/23/26"), 0);
  EXPECT_EQ(ReadVisits().size(), names.size() - 1);
}

TEST(LastVisitsTest, ADamagedFileKeepsItsGoodLinesAndIsWrittenWellAgain) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> kept;  // the names still known, in order
  };
  // A bad line costs only itself. "12/02/26 H" is dropped although it looks complete, because
  // without its line end it may be the front of a longer name. A CR before the LF is a raw control
  // byte in the name, so that line goes too.
  const Case cases[] = {
      {"missing", "", {}},
      {"binary noise", std::string("\x00\xff\x1b[2J\x07", 6), {}},
      {"a bad date", "13/45/26 A\n12/01/26 B\n", {"B"}},
      {"a short date", "1/2/26 A\n12/01/26 B\n", {"B"}},
      {"a bad escape", "12/01/26 A%4\n12/01/26 A%zz\n12/01/26 C\n", {"C"}},
      {"a raw blank or control byte", "12/01/26 A B\n12/01/26 A\tB\n12/01/26 D\n", {"D"}},
      {"no name", "12/01/26 \n12/01/26\n12/01/26 E\n", {"E"}},
      {"CR LF line ends", "12/01/26 A\r\n12/01/26 F\n", {"F"}},
      {"cut short", "12/01/26 G\n12/02/26 H", {"G"}},
      {"twice", "12/01/26 I\n12/05/26 i\n", {"i"}},
  };
  for (const Case& c : cases) {
    // A new Scenario for each case keeps the file written by one from being read by the next.
    Scenario scenario;
    scenario.WriteCatalogue({});
    if (!c.text.empty()) scenario.WriteFile(kVisitsName, c.text);
    std::vector<std::string> kept;
    for (const Visit& visit : ReadVisits()) kept.push_back(visit.name);
    EXPECT_EQ(kept, c.kept) << c.what;
    EXPECT_EQ(LastVisitDate("New Caller"), "") << c.what;
    ASSERT_EQ(RecordVisit("New Caller", "12/23/26"), 0) << c.what;
    std::string want;
    // The surviving names need no escapes, so they can be written plainly here. The comparison
    // shows that recording a visit also clears the damaged lines out of the file.
    for (const Visit& visit : ParseVisits(c.text)) want += visit.date + " " + visit.name + "\n";
    EXPECT_EQ(scenario.ReadFile(kVisitsName), want + "12/23/26 New%20Caller\n") << c.what;
  }
}

TEST(LastVisitsTest, AFileThatCannotBeReplacedLeavesTheOldOneAndSaysWhy) {
  Scenario scenario;
  scenario.WriteCatalogue({});
  scenario.WriteFile(kVisitsName, "12/01/26 A\n");
  // Both changes must report the error number, and the old text must survive byte for byte.
  chmod(kVisitsName, 0444);
  EXPECT_EQ(RecordVisit("B", "12/23/26"), EACCES);
  EXPECT_EQ(ForgetVisit("A"), EACCES);
  EXPECT_EQ(scenario.ReadFile(kVisitsName), "12/01/26 A\n");
}

}  // namespace
}  // namespace tarvex
