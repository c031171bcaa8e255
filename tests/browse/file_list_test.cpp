/*
 * Drives ListFiles from start to finish with scripted keys and checks the text sent, the screen
 * rows and the catalogue left behind. A test writes a catalogue, queues its keys, calls Run and
 * then cuts the sent text into pages; those containing "[M]ark" are the ones that reached the
 * prompt. Keys have to be queued before Run, and once they run out the inactivity limit ends the
 * session. MarkList, DoorSession and the installed screen are shared state, set up before the run.
 */
#include "browse/file_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browse/browse_fixture.h"

namespace tarvex {
namespace {

class FileListTest : public BrowseFixture {
 protected:
  // The numbers shown between the brackets of a page's entries, in order.
  static std::string NumbersOf(const std::string& page) {
    std::string numbers;
    // An entry starts with its bracket right after the line break. The prompt has a blank before
    // "[M]ark", so it is not picked up. For "\r\n[3]" found at 0, the text from 3 up to the "]" at
    // 4 is "3"; a marked entry yields "*".
    for (std::size_t at = page.find("\r\n["); at != std::string::npos;
         at = page.find("\r\n[", at + 1))
      numbers += page.substr(at + 3, page.find(']', at) - at - 3);
    return numbers;
  }
  static std::string FirstNameOf(const std::string& page) {
    // Six characters cover the name up to its number, such as FILE08. The search is
    // case-sensitive, so a "File Info" heading does not match.
    std::size_t at = page.find("FILE");
    return at == std::string::npos ? "" : page.substr(at, 6);
  }
};

TEST_F(FileListTest, AnEmptyCatalogueClearsTheScreenAndReturnsAtOnce) {
  scenario.WriteCatalogue({});
  EXPECT_EQ(Run(ListFiles), -1);
  EXPECT_EQ(Sent(), "\f");
}

TEST_F(FileListTest, SevenFilesAreOnePageEndingTheListAndContinueLeaves) {
  scenario.WriteCatalogue(TestFiles(7));
  Keys("C");
  EXPECT_EQ(Run(ListFiles), -1);
  std::vector<std::string> pages = Pages();
  // The first list page is at index 1, so the count is asserted before that page is read.
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(NumbersOf(pages[1]), "1234567");
  EXPECT_TRUE(Has(pages[1], "Description 7\r\n    Dwnlds:   0     DL Time  00:4   |\r\nEnd of List\r\n [M]ark"));
  EXPECT_EQ(CountOf(Sent(), "[M]ark"), 1);
}

TEST_F(FileListTest, EightFilesShowSevenThenOneNumberedFromOne) {
  scenario.WriteCatalogue(TestFiles(8));
  // The first C turns to the second page and the second C leaves from the last one. Numbers
  // restart at 1 on each page, so a number typed at the prompt counts within the page shown, not
  // within the catalogue.
  Keys("CC");
  EXPECT_EQ(Run(ListFiles), -1);
  std::vector<std::string> pages = Pages();
  std::vector<std::string> shown;
  for (const std::string& page : pages)
    if (Has(page, "[M]ark")) shown.push_back(page);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(NumbersOf(shown[0]), "1234567");
  EXPECT_FALSE(Has(shown[0], "End of List"));
  EXPECT_EQ(NumbersOf(shown[1]), "1");
  EXPECT_EQ(FirstNameOf(shown[1]), "FILE08");
  EXPECT_TRUE(Has(shown[1], "End of List"));
}

TEST_F(FileListTest, PreviousStaysOnPageOneAndGoesBackFromPageThree) {
  scenario.WriteCatalogue(TestFiles(17));
  // Seventeen files make pages of 7, 7 and 3. P on page one draws it again, two Cs lead to FILE08
  // and FILE15, P returns to FILE08 and S leaves, so five keys answer five prompts.
  Keys("PCCPS");
  EXPECT_EQ(Run(ListFiles), -1);
  std::vector<std::string> shown;
  for (const std::string& page : Pages())
    if (Has(page, "[M]ark")) shown.push_back(FirstNameOf(page) + " " + NumbersOf(page));
  EXPECT_EQ(shown, (std::vector<std::string>{"FILE01 1234567", "FILE01 1234567",
                                             "FILE08 1234567", "FILE15 123", "FILE08 1234567"}));
}

TEST_F(FileListTest, TheTwoEntryLinesShowTheRecordInItsColumns) {
  struct Case {
    const char* what;
    std::int32_t speed;
    std::int32_t downloads;
    std::string description1, description2, description3;
    std::string line1, line2;
  };
  const std::string d42(42, 'd');
  const std::string e40 = std::string(40, 'e');
  // The time follows from the size: 123456 * 10 / 2400 is 514 seconds, or 8:34. The bar is at
  // index 36, leaving the text to start at 37. The first line takes 41 characters of it; the
  // second takes 35 when the seven of " *Info*" follow, which ends the row at 79 columns.
  const Case cases[] = {
      {"short description", 2400, 7, "Tools", "for you", "",
       "[1] TOOLS.ZIP      123,456  03/05/96|Tools",
       "    Dwnlds:   7     DL Time  8:34   |for you"},
      {"third line gives Info", 2400, 42, d42, e40, "more",
       "[1] TOOLS.ZIP      123,456  03/05/96|" + d42.substr(0, 41),
       "    Dwnlds:  42     DL Time  8:34   |" + e40.substr(0, 35) + " *Info*"},
      {"three-digit count shows two digits, local time", 0, 123, "x", "", "",
       "[1] TOOLS.ZIP      123,456  03/05/96|x", "    Dwnlds:  12     DL Time  00:00  |"},
      {"text after an empty line is no description", 2400, 0, "", "hidden", "hidden",
       "[1] TOOLS.ZIP      123,456  03/05/96|", "    Dwnlds:   0     DL Time  8:34   |"},
  };
  for (const Case& c : cases) {
    // Rows are read from the screen after the run, so each case starts with a fresh screen and
    // window.
    ResetScreen();
    ScreenSetWindow(1, 1, 80, 23);
    DoorSession.lineSpeed = c.speed;
    FileRecord record = TestFile(1, "123456");
    record.name = "tools.zip";
    record.downloads = c.downloads;
    record.description[0] = c.description1;
    record.description[1] = c.description2;
    record.description[2] = c.description3;
    scenario.WriteCatalogue({record, TestFile(2)});
    Run(ListFiles);  // no key: the inactivity limit ends the session at the prompt
    EXPECT_EQ(scenario.Row(2), c.line1) << c.what;
    EXPECT_EQ(scenario.Row(3), c.line2) << c.what;
    EXPECT_EQ(scenario.Row(3).size() <= 79 && scenario.Row(2)[36] == '|', true) << c.what;
  }
}

// Rows count from 1 as in scenario.Row, while positions in the result count from 0, so index 36 is
// the bar here as well.
std::string AttributesOf(const TextScreen& screen, int row) {
  std::string attributes;
  for (const Cell& cell : screen.cells[row - 1]) attributes += char(cell.attribute);
  return attributes;
}

TEST_F(FileListTest, EntriesAreDrawnInTheirColours) {
  FirstScreenTerminal terminal(scenario.fakes.clock);
  InstallScreen(Screen{&terminal});
  DoorSession.graphics = true;
  scenario.WriteCatalogue({TestFile(1)});
  Run(ListFiles);
  // The local terminal is taken out again before the ASSERT, which would otherwise leave the test
  // early with the shared screen still pointing at a destroyed object.
  InstallScreen(Screen{&scenario.fakes.terminal});
  ASSERT_TRUE(terminal.taken);
  std::string attributes = AttributesOf(terminal.screen, 2);
  EXPECT_EQ(attributes[0], 0x0F);   // [
  EXPECT_EQ(attributes[1], 0x09);   // the number
  EXPECT_EQ(attributes[2], 0x0F);   // ]
  EXPECT_EQ(attributes[4], 0x0E);   // the name
  EXPECT_EQ(attributes[22], 0x0A);  // the size
  EXPECT_EQ(attributes[28], 0x0E);  // the date
  EXPECT_EQ(attributes[36], 0x04);  // the bar
  EXPECT_EQ(attributes[37], 0x02);  // the description
  std::string second = AttributesOf(terminal.screen, 3);
  EXPECT_EQ(second[4], 0x03);   // Dwnlds
  EXPECT_EQ(second[20], 0x0F);  // DL Time
  EXPECT_EQ(second[36], 0x04);
}

TEST_F(FileListTest, AMarkedFileShowsAStarOnEveryVisitAndDeletedOnesAreListed) {
  std::vector<FileRecord> files = TestFiles(9);
  files[2].deleted = 1;
  scenario.WriteCatalogue(files);
  // The marks sit in slots unrelated to the list order, so the stars can only come from matching
  // paths. FILE03 is entry 3 of page one and also flagged deleted; FILE09 is entry 2 of page two.
  MarkList.paths[4] = TestFile(3).path;
  MarkList.paths[7] = TestFile(9).path;
  Keys("CPC");
  Run(ListFiles);
  std::vector<std::string> numbers;
  for (const std::string& page : Pages())
    if (Has(page, "[M]ark")) numbers.push_back(NumbersOf(page));
  EXPECT_EQ(numbers, (std::vector<std::string>{"12*4567", "1*", "12*4567", "1*"}));
}

TEST_F(FileListTest, ADamagedCatalogueIsShownAndLeftAsItWas) {
  std::ifstream fixture(TARVEX_FIXTURES "/catalogue/damaged.dat", std::ios::binary);
  std::string damaged((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
  // Three whole records and a 300-byte piece of a fourth are expected. The check also stops the
  // test if the fixture could not be opened, since the text would then be empty.
  ASSERT_EQ(damaged.size(), 3u * kRecordSize + 300);
  scenario.WriteFile(kDatabaseName, damaged);
  Keys("I1\rI2\rC");
  EXPECT_EQ(Run(ListFiles), -1);
  EXPECT_EQ(scenario.ReadFile(kDatabaseName), damaged);
  std::vector<std::string> pages = Pages();
  ASSERT_GE(pages.size(), 2u);
  EXPECT_TRUE(Has(pages[1], "End of List"));
  EXPECT_TRUE(Has(Sent(), "File Info"));
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

TEST_F(FileListTest, AMarkOrInfoOfARecordPackedAwayMeanwhileGoesOnWithThePackedCatalogue) {
  for (const char* choice : {"M7", "I7"}) {
    SCOPED_TRACE(choice);
    // Marks and sent text would carry over from the first choice to the second and spoil both
    // AnyMarked and the page count.
    ResetMarkList();
    scenario.WriteCatalogue(TestFiles(8));
    scenario.fakes.lineState.sent.clear();
    const std::string asked = choice[0] == 'M' ? "Mark file 7" : "Info on file 7";
    scenario.fakes.lineState.onSend = [this, asked](FakeLineState& line) {
      // The sent text keeps growing, so the search matches on later sends too. The size test lets
      // the pack happen once: 8 records pass it, the 3 written afterwards do not. Waiting for the
      // echoed 7 places the pack after the choice was made.
      if (line.sent.find(asked) != std::string::npos && scenario.ReadCatalogue().size() > 4)
        scenario.WriteCatalogue(TestFiles(3));  // another node's pack
    };
    Keys(std::string(choice) + "S");
    EXPECT_EQ(Run(ListFiles), -1);
    // The hook is removed before the sent text is examined, so it cannot rewrite the catalogue in
    // the next round before its own setup is done.
    scenario.fakes.lineState.onSend = nullptr;
    EXPECT_FALSE(AnyMarked());
    // The page drawn again after the choice is the packed catalogue's.
    const std::vector<std::string> pages = Pages();
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_TRUE(Has(pages[2], "[3] FILE03.ZIP")) << pages[2];
    EXPECT_TRUE(Has(pages[2], "End of List"));
    EXPECT_FALSE(Has(pages[2], "FILE04.ZIP"));
  }
}

}  // namespace
}  // namespace tarvex
