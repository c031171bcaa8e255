#include "browse/browse_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/browse_fixture.h"
#include "doorkit/caller_keys.h"
#include "harness/kit_ground.h"

namespace tarvex {
namespace {

const char* const kPrompt = " [M]ark  [C]ontinue  [I]nfo [H]elp [D]ownLoad [P]rev or  [S]top: ";
// 144,000 bytes take exactly ten minutes at 2,400 bits per second.
const char* const kTenMinutes = "144000";

class BrowsePromptTest : public BrowseFixture {
 protected:
  // Row digits of the page's entries that show the mark, from the last page drawn.
  std::string StarsOnLastPage() {
    std::vector<std::string> pages = Pages();
    std::string last;
    for (const std::string& page : pages)
      if (Has(page, kPrompt)) last = page;
    std::string rows;
    int row = 0;
    for (std::size_t at = last.find("\r\n["); at != std::string::npos;
         at = last.find("\r\n[", at + 1)) {
      ++row;
      if (last[at + 3] == '*') rows += char('0' + row);
    }
    return rows;
  }

  // Each case of a table starts with nothing marked or sent, 30 minutes left and the policy on
  // marking past the time left.
  void StartCase(const std::string& allowOverTime) {
    ResetMarkList();
    ForgetSent(scenario.fakes);
    DoorConfig.allowOverTime = allowOverTime;
    DoorSession.minutesLeft = 30;
    MarkSessionStart();
  }
};

TEST_F(BrowsePromptTest, ThePromptTakesItsKeysInEitherCaseAndIgnoresOthers) {
  struct Case {
    std::string keys;
    std::string echo;
  };
  const Case cases[] = {{"xzc", "Continue\r\n"}, {"\r", "Continue\r\n"}, {"\n", "Continue\r\n"},
                        {"7s", "Stop\r\n"},       {"S", "Stop\r\n"}};
  for (const Case& c : cases) {
    ResetCallerKeys();  // each case is a caller of its own: an LF is no longer after a CR
    ForgetSent(scenario.fakes);
    scenario.WriteCatalogue(TestFiles(3));
    Keys(c.keys);
    EXPECT_EQ(Run(ListFiles), -1) << c.keys;
    EXPECT_TRUE(Has(Sent(), std::string(kPrompt) + c.echo)) << c.keys;
  }
}

TEST_F(BrowsePromptTest, HelpShowsTheHelpPagesAndThenTheSamePage) {
  scenario.WriteCatalogue(TestFiles(3));
  Keys("HNS");
  EXPECT_EQ(Run(ListFiles), -1);
  EXPECT_TRUE(Has(Sent(), std::string(kPrompt) + "Help\r\n\f"));
  EXPECT_EQ(CountOf(Sent(), kPrompt), 2);
  EXPECT_EQ(CountOf(Sent(), "[1] FILE01.ZIP"), 2);
}

TEST_F(BrowsePromptTest, MarkTogglesTheFileOfTheRowAndTheStarFollows) {
  scenario.WriteCatalogue(TestFiles(3));
  Keys("M2");
  Run(ListFiles);
  EXPECT_TRUE(Has(Sent(), std::string(kPrompt) + "Mark\r\nFile Number : Mark file 2"));
  EXPECT_EQ(MarkList.paths[0], TestFile(2).path);
  EXPECT_EQ(StarsOnLastPage(), "2");
  Keys("m2");
  Run(ListFiles);
  EXPECT_EQ(MarkList.paths[0], "");
  EXPECT_EQ(StarsOnLastPage(), "");
}

TEST_F(BrowsePromptTest, MarkAndInfoTakeOnlyARowOfThePageShownAndEnterMarksNothing) {
  scenario.WriteCatalogue(TestFiles(10));  // page 2 has rows 1 to 3
  Keys("CM0894\rI0843\rS");
  EXPECT_EQ(Run(ListFiles), -1);
  EXPECT_EQ(CountOf(Sent(), "Mark file"), 0);
  EXPECT_EQ(CountOf(Sent(), "Info on file 3"), 1);
  EXPECT_EQ(CountOf(Sent(), "Info on file"), 1);
  for (const std::string& slot : MarkList.paths) EXPECT_EQ(slot, "");
  Keys("CM3S");
  Run(ListFiles);
  EXPECT_EQ(MarkList.paths[0], TestFile(10).path);
}

TEST_F(BrowsePromptTest, MarksAreRefusedWhenTheTimeRunsOutOnlyUnderPolicyNo) {
  struct Case {
    std::string policy;
    std::string keys;
    std::string marked;  // rows left marked
    int refusals;
    double minutes;
  };
  const Case cases[] = {
      {"NO", "M1M2M3", "12", 1, 20},
      {"NO", "M1M2M1", "12", 1, 20},  // unmarking a marked file is refused as well
      {"NO", "M1M1M2", "", 1, 20},    // an unmark still adds its minutes
      {"YES", "M1M2M3", "123", 0, 30},
      {"no", "M1M2M3", "123", 0, 30},
      {"", "M1M2M3", "123", 0, 30},
  };
  for (const Case& c : cases) {
    StartCase(c.policy);
    scenario.WriteCatalogue(TestFiles(3, kTenMinutes));
    Keys(c.keys + "S");
    EXPECT_EQ(Run(ListFiles), -1) << c.policy << " " << c.keys;
    EXPECT_EQ(StarsOnLastPage(), c.marked) << c.policy << " " << c.keys;
    EXPECT_EQ(CountOf(Sent(), "Not Enough Time Left For This File"), c.refusals)
        << c.policy << " " << c.keys;
    EXPECT_EQ(Counters.markedMinutes, c.minutes) << c.policy << " " << c.keys;
  }
}

TEST_F(BrowsePromptTest, TheFirstMarkAfterTheCounterWasResetStartsAFreshTotal) {
  DoorConfig.allowOverTime = "NO";
  DoorSession.minutesLeft = 30;
  scenario.WriteCatalogue(TestFiles(3, kTenMinutes));
  Counters.markedMinutes = 25;  // left over from an earlier batch
  Counters.markCount = 0;
  Keys("M\rM1S");
  Run(ListFiles);
  EXPECT_EQ(MarkList.paths[0], TestFile(1).path);
  EXPECT_EQ(Counters.markedMinutes, 10);
}

TEST_F(BrowsePromptTest, TwentyMarksRefuseTheTwentyFirstUntilOneIsUnmarked) {
  scenario.WriteCatalogue(TestFiles(3));
  for (int slot = 0; slot < kMarkSlots; ++slot) MarkList.paths[slot] = "/other/" + std::to_string(slot);
  MarkList.paths[5] = TestFile(1).path;
  Keys("M2M1M2S");
  Run(ListFiles);
  EXPECT_EQ(CountOf(Sent(), "Mark file 2 You Can Only Mark 20 Files at A Time!\r\n"), 1);
  EXPECT_EQ(MarkList.paths[5], TestFile(2).path);
  EXPECT_EQ(StarsOnLastPage(), "2");
}

TEST_F(BrowsePromptTest, InfoShowsTheWholeRecordAndEnterComesBackToThePage) {
  std::vector<FileRecord> files = TestFiles(3);
  files[1].downloads = 5;
  for (int line = 0; line < kDescriptionLines; ++line)
    files[1].description[line] = "Line " + std::to_string(line + 1);
  scenario.WriteCatalogue(files);
  Keys("I2typed\rS");
  EXPECT_EQ(Run(ListFiles), -1);
  std::string text = Sent();
  std::string info = "Info\r\nFile Number : Info on file 2\f";
  info += "********************************** File Info **********************************\r\n";
  info += "Name:  FILE02.ZIP           File Date    : 03/05/96           Downloads: 5\r\n";
  info += "Size: 1,000                 Download Time: 00:4 \r\n";
  info += std::string(79, '*') + "\r\n\r\n";
  for (int line = 1; line <= 10; ++line) info += "Line " + std::to_string(line) + "\r\n";
  info += "\r\n[Enter To Continue]typed\r\n";
  EXPECT_TRUE(Has(text, info)) << text;
  std::vector<std::string> pages = Pages();
  ASSERT_GE(pages.size(), 3u);
  EXPECT_TRUE(Has(pages[pages.size() - 2], kPrompt));  // the same page again before Stop
}

TEST_F(BrowsePromptTest, ATelnetEnterActsOnceAtEveryPrompt) {
  // Continue, then the Info screen's Enter, each typed as CR LF or CR NUL, then Stop: the LF or
  // NUL must neither page on nor reach the next prompt.
  for (const std::string enter : {std::string("\r\n"), std::string("\r\0", 2)}) {
    ResetCallerKeys();
    ForgetSent(scenario.fakes);
    scenario.WriteCatalogue(TestFiles(20));
    Keys(enter + "I1" + enter + "S");
    EXPECT_EQ(Run(ListFiles), -1);
    const std::string text = Sent();
    EXPECT_TRUE(Has(text, "[1] FILE08.ZIP")) << text;
    EXPECT_FALSE(Has(text, "FILE15.ZIP")) << text;
    EXPECT_TRUE(Has(text, "[Enter To Continue]\r\n")) << text;
    EXPECT_TRUE(Has(text, std::string(kPrompt) + "Stop\r\n")) << text;
    EXPECT_EQ(CountOf(text, std::string(kPrompt) + "Continue"), 1) << text;
  }
}

// A damaged size with an exponent gives a transfer time of some 250 digits; the Info row keeps
// within its 79 columns.
TEST_F(BrowsePromptTest, InfoCutsAnOverlongTransferTimeToTheRow) {
  std::vector<FileRecord> files = TestFiles(3);
  files[1].size = "17E245";
  scenario.WriteCatalogue(files);
  Keys("I2\rS");
  EXPECT_EQ(Run(ListFiles), -1);
  const std::string text = Sent();
  const std::size_t row = text.find("Size: ");
  ASSERT_NE(row, std::string::npos) << text;
  const std::string line = text.substr(row, text.find("\r\n", row) - row);
  EXPECT_EQ(line.size(), 79u) << line;
  EXPECT_NE(line.find("Download Time: 1"), std::string::npos) << line;
}

TEST_F(BrowsePromptTest, DownloadWithFilesMarkedGoesStraightToTheTransfer) {
  scenario.WriteCatalogue(TestFiles(3));
  MarkList.paths[2] = TestFile(3).path;
  Keys("DAS");
  EXPECT_EQ(Run(ListFiles), -1);
  EXPECT_FALSE(Has(Sent(), " File # "));
  EXPECT_EQ(scenario.ReadFile(scenario.WorkFile("FILES.DL")), TestFile(3).path + "\r\n");
}

TEST_F(BrowsePromptTest, DownloadEntryPromptFindsNamesAndKeepsTheTotals) {
  scenario.WriteCatalogue(TestFiles(3));
  Keys("DNOPE\rfile01.zip\rFILE02.ZIP\r\rAS");
  EXPECT_EQ(Run(ListFiles), -1);
  std::string want = std::string(kPrompt) + "Download Files\r\n";
  want += " File # 1:NOPE File Not Found\r\n";
  want += " File # 1:FILE01.ZIP   1,000          00:4         1,000          0\r\n";
  want += " File # 2:FILE02.ZIP   1,000          00:4         2,000          0\r\n";
  want += " File # 3:";
  EXPECT_TRUE(Has(Sent(), want)) << Sent();
  EXPECT_EQ(scenario.ReadFile(scenario.WorkFile("FILES.DL")), TestFile(1).path + "\r\n" + TestFile(2).path + "\r\n");
}

TEST_F(BrowsePromptTest, TheNameSearchTakesTheFirstMatchCaseAsideDeletedOnesIncluded) {
  std::vector<FileRecord> files = TestFiles(200);
  files[149].name = "DUP.ZIP";
  files[149].deleted = 1;
  files[189].name = "dup.zip";
  scenario.WriteCatalogue(files);
  EXPECT_EQ(FindRecordByName("Dup.Zip"), 151);
  EXPECT_EQ(CurrentRecord.path, TestFile(150).path);
  EXPECT_EQ(FindRecordByName("NOWHERE.ZIP"), 0);
  EXPECT_EQ(FindRecordByName(TestFile(200).name), 201);
}

TEST_F(BrowsePromptTest, CollectingEndsAtTwentyEntriesOrWhenAFileDoesNotFit) {
  struct Case {
    const char* what;
    std::string policy;
    std::string size;
    std::vector<int> typed;
    int sent;
    bool full;
    bool refused;
  };
  const Case cases[] = {
      {"twenty entries, the same name twice", "", "1000",
       {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 20, true, false},
      {"the third file does not fit", "NO", kTenMinutes, {1, 2, 3}, 2, false, true},
  };
  for (const Case& c : cases) {
    StartCase(c.policy);
    scenario.WriteCatalogue(TestFiles(20, c.size));
    std::string keys = "D";
    for (int n : c.typed) keys += TestFile(n).name + "\r";
    Keys(keys + "AS");
    EXPECT_EQ(Run(ListFiles), -1) << c.what;
    std::string list = scenario.ReadFile(scenario.WorkFile("FILES.DL"));
    EXPECT_EQ(CountOf(list, "\r\n"), c.sent) << c.what;
    EXPECT_EQ(list.substr(0, 2 * TestFile(1).path.size() + 4),
              c.full ? TestFile(1).path + "\r\n" + TestFile(1).path + "\r\n"
                     : TestFile(1).path + "\r\n" + TestFile(2).path + "\r\n")
        << c.what;
    EXPECT_EQ(CountOf(Sent(), "You Can Only Download 20 Files At a Time!!"), c.full ? 1 : 0)
        << c.what;
    EXPECT_FALSE(Has(Sent(), " File # 21:")) << c.what;
    EXPECT_EQ(CountOf(Sent(), "Not Enough Time For This File"), c.refused ? 1 : 0) << c.what;
  }
}

}  // namespace
}  // namespace tarvex
