/*
 * Feeds keys to CallerMenu and checks what the caller then sees, as bytes sent on the line or as
 * cells of an emulated screen. The keys are queued before the menu runs and end with the Q that
 * leaves it, on which the menu returns -1. One table of box rows serves both the plain and the
 * ANSI page. The two scenario tests at the end start the whole door as a local session instead,
 * where a blank first gets past the title.
 */
#include "door/caller_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/browse_fixture.h"
#include "harness/kit_ground.h"

namespace tarvex {
namespace {

// Nineteen blanks put the 42-character box in columns 20 to 61, the two edges the ANSI test looks
// at.
const std::string kIndent(19, ' ');
const std::string kEmptyRow = kIndent + "\xdb" + std::string(40, ' ') + "\xdb";
const std::vector<std::string> kBoxRows = {
    kIndent + std::string(42, '\xdc'),
    kEmptyRow,
    kIndent + "\xdb [V] View Files      [D] DownLoad Files \xdb",
    kEmptyRow,
    kIndent + "\xdb [H] Help            [Q] Quit To BBS    \xdb",
    kEmptyRow,
    kIndent + "\xdb       [F] DownLoad Files List          \xdb",
    kEmptyRow,
    kIndent + std::string(42, '\xdf'),
};
// The two marks fall in columns 38 and 39, and a blank follows them before the name of the choice.
const std::string kPrompt = std::string(37, ' ') + "\xaf\xaf ";

class CallerMenuTest : public BrowseFixture {};

TEST_F(CallerMenuTest, ThePlainPageShowsTheTitleTwiceAboveTheBox) {
  Keys("Q");
  EXPECT_EQ(Run(CallerMenu), -1);
  std::string want = "\fTarvex v1.0\r\nTarvex v1.0\r\n\r\n\r\n\r\n\r\n\r\n";
  for (const std::string& row : kBoxRows) want += row + "\r\n";
  want += kPrompt + "Quit\r\n";
  EXPECT_EQ(Sent(), want);
}

TEST_F(CallerMenuTest, TheAnsiBoxStandsOnRowsSevenToFifteenInItsColours) {
  FirstScreenTerminal terminal(scenario.fakes.clock);
  // The fixture's own terminal is put back right after the run, before the first ASSERT, because a
  // failed ASSERT leaves the test and destroys this local one.
  InstallScreen(Screen{&terminal});
  DoorSession.graphics = true;
  scenario.fakes.CallerTypes("Q", scenario.fakes.clock.nowMs + 1000);  // after the first wait
  EXPECT_EQ(Run(CallerMenu), -1);
  InstallScreen(Screen{&scenario.fakes.terminal});
  ASSERT_TRUE(terminal.taken);
  // Rows and columns count from 1 here and from 0 in the cells. Trailing blanks are cut; on a
  // blank row find_last_not_of gives npos, which plus 1 is 0, so the whole text goes and "" is
  // left.
  auto rowText = [&](int row) {
    std::string text;
    for (const Cell& cell : terminal.screen.cells[row - 1]) text += char(cell.character);
    return text.erase(text.find_last_not_of(' ') + 1);
  };
  auto attribute = [&](int column, int row) {
    return int(terminal.screen.cells[row - 1][column - 1].attribute);
  };
  EXPECT_EQ(rowText(1), "Tarvex v1.0");
  EXPECT_EQ(attribute(1, 1), 0x03);
  for (int row = 2; row <= 6; ++row) EXPECT_EQ(rowText(row), "") << row;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(rowText(7 + i), kBoxRows[i]) << 7 + i;
  // rowText drops the prompt's last blank, so only its first 37 + 2 = 39 characters can match.
  EXPECT_EQ(rowText(16), kPrompt.substr(0, 39));
  // The high digit of an attribute is the background and the low one the foreground, with 8 added
  // for bold: 0x1E is yellow (6 + 8) on blue (1).
  EXPECT_EQ(attribute(20, 9), 0x07);  // full block in the default colours
  EXPECT_EQ(attribute(21, 9), 0x17);  // blue space
  EXPECT_EQ(attribute(22, 9), 0x1E);  // bold yellow bracket
  EXPECT_EQ(attribute(23, 9), 0x1F);  // the letter
  EXPECT_EQ(attribute(26, 9), 0x38);  // the label, black on cyan, still bold
  EXPECT_EQ(attribute(21, 8), 0x17);  // an empty inner row is blue
  EXPECT_EQ(attribute(61, 9), 0x07);
  EXPECT_EQ(attribute(38, 16), 0x0F);  // the prompt
}

TEST_F(CallerMenuTest, OnlyTheMenuKeysActInEitherCase) {
  Keys("xAE?q");
  // The prompt directly followed by Quit and a single form feed show that the other keys were
  // neither echoed nor made the menu draw again.
  EXPECT_EQ(Run(CallerMenu), -1);
  EXPECT_TRUE(Has(Sent(), kPrompt + "Quit\r\n"));
  EXPECT_EQ(CountOf(Sent(), "\f"), 1);
}

TEST_F(CallerMenuTest, HelpAndTheFilesListRunAndTheMenuComesBack) {
  struct Case {
    std::string keys;
    std::string shown;
  };
  const Case cases[] = {{"hNQ", kPrompt + "Help\r\n\f"}, {"fAQ", "Protocol "}};
  for (const Case& c : cases) {
    ForgetSent(scenario.fakes);
    Keys(c.keys);
    EXPECT_EQ(Run(CallerMenu), -1) << c.keys;
    EXPECT_TRUE(Has(Sent(), c.shown)) << c.keys;
    // Two prompts mean one page before the choice and one after it returned.
    EXPECT_EQ(CountOf(Sent(), kPrompt), 2) << c.keys;
  }
}

TEST_F(CallerMenuTest, ViewShowsTheListAndTheMenuComesBack) {
  scenario.WriteCatalogue(TestFiles(2));
  // A count other than zero beforehand makes the zero checked below a result of the run.
  Counters.markCount = 9;
  Keys("vSQ");
  EXPECT_EQ(Run(CallerMenu), -1);
  EXPECT_TRUE(Has(Sent(), kPrompt + "View files\r\n\f\r\n[1] FILE01.ZIP"));
  EXPECT_EQ(CountOf(Sent(), "Tarvex v1.0\r\nTarvex v1.0"), 2);
  EXPECT_EQ(Counters.markCount, 0);
  EXPECT_EQ(Counters.entryCount, 0);
}

TEST_F(CallerMenuTest, DownloadWithMarkedFilesSkipsTheNames) {
  scenario.WriteCatalogue(TestFiles(5));
  // The marks leave slots 1 and 2 empty, so the list must skip gaps and keep slot order without
  // blank lines.
  MarkList.paths[0] = TestFile(1).path;
  MarkList.paths[3] = TestFile(4).path;
  MarkList.paths[4] = TestFile(5).path;
  Keys("DAQ");
  EXPECT_EQ(Run(CallerMenu), -1);
  EXPECT_FALSE(Has(Sent(), "File Size"));
  EXPECT_FALSE(Has(Sent(), " File # "));
  EXPECT_EQ(scenario.ReadFile(scenario.WorkFile("FILES.DL")),
            TestFile(1).path + "\r\n" + TestFile(4).path + "\r\n" + TestFile(5).path + "\r\n");
}

TEST_F(CallerMenuTest, DownloadCollectsNamesUnderTheHeading) {
  struct Case {
    const char* what;
    int names;
    int sent;
  };
  const Case cases[] = {{"no name at the first prompt", 0, 0}, {"two names", 2, 2},
                        {"twenty names", 20, 20}};
  for (const Case& c : cases) {
    // With marks still in the list, D would skip the name prompts, as in the test above.
    ResetMarkList();
    ForgetSent(scenario.fakes);
    scenario.WriteCatalogue(TestFiles(20));
    std::string keys = "D";
    for (int n = 1; n <= c.names; ++n) keys += TestFile(n).name + "\r";
    // An empty name ends the input early; the twentieth name ends it by itself, so no further
    // Enter is queued.
    if (c.names < 20) keys += "\r";
    // Only a list with names reaches the protocol menu, where A aborts; without names the next key
    // already belongs to the caller's menu.
    Keys(keys + (c.sent > 0 ? "AQ" : "Q"));
    EXPECT_EQ(Run(CallerMenu), -1) << c.what;
    // The rules below the titles fill the line exactly: 24 + 13 + 2 + 11 + 2 + 13 + 2 + 13 = 80
    // columns.
    std::string heading =
        "Download Files\r\n\f                        File Size      DL Time      Total Bytes    "
        "Total Time\r\n" +
        std::string(24, ' ') + std::string(13, '\xcd') + "  " + std::string(11, '\xcd') + "  " +
        std::string(13, '\xcd') + "  " + std::string(13, '\xcd') + "\r\n File # 1:";
    EXPECT_TRUE(Has(Sent(), heading)) << c.what;
    std::string list = scenario.ReadFile(scenario.WorkFile("FILES.DL"));
    EXPECT_EQ(CountOf(list, "\r\n"), c.sent) << c.what;
    EXPECT_EQ(CountOf(Sent(), "You Can Only Download 20 Files At a Time!!"), c.names == 20 ? 1 : 0)
        << c.what;
    EXPECT_FALSE(Has(Sent(), " File # 21:")) << c.what;
  }
}

TEST(CallerMenuScenario, ALocalCallerMarksAFileAndQuits) {
  Scenario scenario;
  // Level 100 on line six keeps this local session on the caller's menu; a 0 there would make it
  // the sysop's.
  scenario.WriteConfig({"GAP", ".", "Test BBS", "The Sysop", "38400", "100", "DSZ.EXE", "NO"});
  scenario.WriteCatalogue(TestFiles(3));
  scenario.fakes.terminal.Type(" VM2SQ");
  EXPECT_EQ(scenario.RunLocal("Local Caller"), 0);
  EXPECT_EQ(MarkList.paths[0], TestFile(2).path);
  // Three files and the record in front of them make four.
  EXPECT_EQ(scenario.ReadCatalogue().size(), 4u);
}

TEST(CallerMenuScenario, ACallerWhoStopsTypingIsEndedByTheInactivityLimit) {
  Scenario scenario;
  scenario.WriteConfig({"GAP", ".", "Test BBS", "The Sysop", "38400", "100", "DSZ.EXE", "NO"});
  scenario.fakes.terminal.Type(" V");
  EXPECT_EQ(scenario.RunLocal("Local Caller"), 0);
  // The fake clock counts the waiting, so the three minutes (180,000 ms) pass without real delay.
  EXPECT_GE(scenario.fakes.clock.waitedMs, 3 * 60 * 1000);
  EXPECT_EQ(scenario.ReadFile(kDatabaseName), std::string(kRecordSize, '\0'));
}

}  // namespace
}  // namespace tarvex
