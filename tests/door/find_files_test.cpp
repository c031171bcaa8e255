// Search Files and New Files with TARVEX_FIND=1: the menus' boxes, the searches through the list
// and browse prompt of the whole list, and the last visits that sessions leave in TARVEX.USR.
#include "door/find_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/browse_fixture.h"
#include "catalogue/last_visits.h"
#include "door/caller_menu.h"
#include "door/door_main.h"
#include "door/sysop_menu.h"
#include "harness/kit_ground.h"
#include "screen/terminal.h"

namespace tarvex {
namespace {

// Nineteen blanks put the left edge of a box 42 wide in column 20 and its right edge in column 61,
// the columns the attribute checks of the ANSI test look at.
const std::string kIndent(19, ' ');
const std::string kEmptyRow = kIndent + "\xdb" + std::string(40, ' ') + "\xdb";
// The text between the two blocks must stay 40 characters wide, as in kEmptyRow, or the right edge
// no longer lines up.
const std::string kFindRow = kIndent + "\xdb [S] Search Files    [N] New Files      \xdb";
const std::string kPrompt = std::string(37, ' ') + "\xaf\xaf ";

// Both boxes have eleven rows, so one loop can compare either with screen rows 6 to 16. The fifth
// row holds a pair of choices in each box, with the first bracket in the same column.
const std::vector<std::string> kCallerBox = {
    kIndent + std::string(42, '\xdc'),
    kEmptyRow,
    kIndent + "\xdb [V] View Files      [D] DownLoad Files \xdb",
    kEmptyRow,
    kFindRow,
    kEmptyRow,
    kIndent + "\xdb [H] Help            [Q] Quit To BBS    \xdb",
    kEmptyRow,
    kIndent + "\xdb       [F] DownLoad Files List          \xdb",
    kEmptyRow,
    kIndent + std::string(42, '\xdf'),
};
const std::vector<std::string> kSysopBox = {
    kIndent + std::string(42, '\xdc'),
    kEmptyRow,
    kIndent + "\xdb [A] Add Files       [V] View Files     \xdb",
    kEmptyRow,
    kIndent + "\xdb [D] DownLoad Files  [E] Edit Files     \xdb",
    kEmptyRow,
    kFindRow,
    kEmptyRow,
    kIndent + "\xdb [H] Help            [Q] Quit To BBS    \xdb",
    kEmptyRow,
    kIndent + std::string(42, '\xdf'),
};

// DOOR.SYS of 20 lines: the caller's name on 10, the level on 15, ANSI or not on 20.
std::string DoorSys(const std::string& name, const std::string& level, bool ansi) {
  std::vector<std::string> lines(20, "0");
  lines[0] = "COM1:";
  lines[1] = "2400";
  lines[9] = name;
  lines[14] = level;
  lines[18] = "60";
  lines[19] = ansi ? "GR" : "NG";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// What the caller's screen gets when typed text is wiped: for each character a step back, a blank
// over it and a step back again.
std::string RubOuts(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\b \b";
  return text;
}

FileRecord Dated(int n, const std::string& date) {
  FileRecord record = TestFile(n);
  record.date = date;
  return record;
}

// The names of the entries of a page of the plain list, in order, with their shown numbers.
std::vector<std::string> Entries(const std::string& page) {
  // An entry starts a row with its bracket, as in "[1] DOOM2.ZIP". With the line end found at
  // `at`, the bracket is at +2, the number or mark at +3 and the name at +6; the text is cut at
  // the first blank after the name. The choices row " [M]ark" starts with a blank and is not
  // found.
  std::vector<std::string> entries;
  for (std::size_t at = page.find("\r\n["); at != std::string::npos;
       at = page.find("\r\n[", at + 1)) {
    const char number = page[at + 3];
    // A page has seven rows at most, so only 1 to 7 or the mark's star can stand in an entry's
    // bracket.
    if (number == '*' || (number >= '1' && number <= '7'))
      entries.push_back(page.substr(at + 2, page.find(' ', at + 6) - at - 2));
  }
  return entries;
}

// Runs the menus either alone, through the base fixture's Keys and Run, or inside a whole session,
// through RunDoor. Both leave what the caller was sent in the same scenario, where Sent and
// ListPages find it.
class FindFilesTest : public BrowseFixture {
 protected:
  std::string savedPath;

  void SetUp() override {
    BrowseFixture::SetUp();
    setenv("TARVEX_FIND", "1", 1);
    if (const char* path = std::getenv("PATH")) savedPath = path;
    // Transfer programs installed on the machine that runs the tests must not be found through
    // PATH; the one meant to be found is the GSZ.EXE written below.
    setenv("PATH", "/nonexistent", 1);
    scenario.WriteFile("GSZ.EXE", "#!/bin/sh\n");
  }
  void TearDown() override {
    unsetenv("TARVEX_FIND");
    setenv("PATH", savedPath.c_str(), 1);
  }

  // The whole door for a caller (or the sysop, level 1000) of DOOR.SYS typing keys.
  int RunDoor(const std::string& keys, const std::string& name = "JOHN CALLER",
              const std::string& level = "10", bool ansi = false) {
    // A test may run several sessions in one scenario. The door's globals and the line must start
    // afresh each time, or the second caller would meet the state the first one left.
    ResetDoor();
    scenario.fakes.lineState = FakeLineState{};
    scenario.WriteConfig({"GAP", ".", "Test BBS", "Test Sysop", "0", "1000", "DSZ.EXE", "NO"});
    scenario.WriteFile("DOOR.SYS", DoorSys(name, level, ansi));
    // The first key goes on from the title screen.
    scenario.fakes.CallerTypes(" " + keys, scenario.fakes.clock.nowMs);
    return scenario.Run({"TARVEX.CFG"});
  }

  // The pages the list showed, from the first after the prompt's answer on.
  std::vector<std::vector<std::string>> ListPages() const {
    // Screens without an entry, such as the menus and the info screen, are left out, so the result
    // holds one element for each drawing of a list page, repeats included.
    std::vector<std::vector<std::string>> pages;
    for (const std::string& page : Pages())
      if (!Entries(page).empty()) pages.push_back(Entries(page));
    return pages;
  }
};

TEST_F(FindFilesTest, ThePlainMenusHoldTheTwoChoicesInATallerBox) {
  struct Case {
    const char* what;
    std::function<void()> menu;
    const std::vector<std::string>& box;
  };
  const Case cases[] = {{"caller", CallerMenu, kCallerBox}, {"sysop", SysopMenu, kSysopBox}};
  for (const Case& c : cases) {
    // The comparison below is with the whole output, so what the case before sent has to go first.
    ForgetSent(scenario.fakes);
    Keys("Q");
    EXPECT_EQ(Run(c.menu), -1) << c.what;
    // The plain menu shows the title twice. The test of the search without a match counts that
    // pair to learn how often the menu was drawn.
    std::string want = "\fTarvex v1.0\r\nTarvex v1.0\r\n\r\n\r\n\r\n\r\n";
    for (const std::string& row : c.box) want += row + "\r\n";
    EXPECT_EQ(Sent(), want + kPrompt + "Quit\r\n") << c.what;
  }
}

TEST_F(FindFilesTest, TheAnsiBoxesStandOnRowsSixToSixteenAroundTheSameMiddle) {
  struct Case {
    const char* what;
    std::function<void()> menu;
    const std::vector<std::string>& box;
  };
  const Case cases[] = {{"caller", CallerMenu, kCallerBox}, {"sysop", SysopMenu, kSysopBox}};
  for (const Case& c : cases) {
    // Takes the place of the scenario's terminal so that the drawn cells, with their attributes,
    // can be looked at instead of the bytes sent.
    FirstScreenTerminal terminal(scenario.fakes.clock);
    InstallScreen(Screen{&terminal});
    DoorSession.graphics = true;
    scenario.fakes.CallerTypes("Q", scenario.fakes.clock.nowMs + 1000);  // after the first wait
    EXPECT_EQ(Run(c.menu), -1) << c.what;
    // The scenario's terminal goes back in before anything is asserted: a failed ASSERT leaves the
    // test at once, and the installed screen would then point to a local object that is gone.
    InstallScreen(Screen{&scenario.fakes.terminal});
    ASSERT_TRUE(terminal.taken);
    // Rows count from 1 as on the screen, the cells from 0. Blanks at the end are cut off; for a
    // row of blanks only, find_last_not_of gives npos, npos + 1 is 0 and the whole text is erased.
    auto rowText = [&](int row) {
      std::string text;
      for (const Cell& cell : terminal.screen.cells[std::size_t(row - 1)]) text += char(cell.character);
      return text.erase(text.find_last_not_of(' ') + 1);
    };
    auto attribute = [&](int column, int row) {
      return int(terminal.screen.cells[std::size_t(row - 1)][std::size_t(column - 1)].attribute);
    };
    EXPECT_EQ(rowText(1), "Tarvex v1.0") << c.what;
    for (int row = 2; row <= 5; ++row) EXPECT_EQ(rowText(row), "") << c.what << row;
    for (int i = 0; i < 11; ++i) EXPECT_EQ(rowText(6 + i), c.box[std::size_t(i)]) << c.what << i;
    // The prompt ends in a blank that rowText cuts off, so only its first 39 characters can be
    // compared.
    EXPECT_EQ(rowText(17), kPrompt.substr(0, 39)) << c.what;
    // In these attributes the high digit is the background and the low one the foreground. Row 10
    // is the fifth row of either box: the edge in column 20, a blank, "[", the letter, "]", a
    // blank, and the label from column 26 on. The same checks therefore hold for both menus.
    EXPECT_EQ(attribute(20, 10), 0x07) << c.what;  // full block in the default colours
    EXPECT_EQ(attribute(21, 10), 0x17) << c.what;  // blue space
    EXPECT_EQ(attribute(22, 10), 0x1E) << c.what;  // bold yellow bracket
    EXPECT_EQ(attribute(23, 10), 0x1F) << c.what;  // the letter
    EXPECT_EQ(attribute(26, 10), 0x38) << c.what;  // the label, black on cyan, still bold
    EXPECT_EQ(attribute(21, 11), 0x17) << c.what;  // an empty inner row is blue
    EXPECT_EQ(attribute(61, 10), 0x07) << c.what;
  }
}

TEST_F(FindFilesTest, WithoutTheSettingSAndNAreNoChoices) {
  // Only the exact text "1" switches the choices on; "1 " with a blank behind it does not.
  for (const char* value : {"", "0", "yes", "1 "}) {
    setenv("TARVEX_FIND", value, 1);
    ForgetSent(scenario.fakes);
    Keys("SNsnQ");
    EXPECT_EQ(Run(CallerMenu), -1) << value;
    EXPECT_FALSE(Has(Sent(), "Search")) << value;
    // One form feed means that the menu was drawn once: the four keys that are no choices did not
    // even make it draw again.
    EXPECT_EQ(CountOf(Sent(), "\f"), 1) << value;
  }
}

TEST_F(FindFilesTest, ASearchShowsTheLiveRecordsHoldingTheTextInAnyCase) {
  // Each record stands for one rule: a match in the name, in a description line, with a letter
  // beyond ASCII, in a deleted record (DOOM3.ZIP, never shown), and behind an empty description
  // line (FILE06.ZIP, not found by "acme").
  std::vector<FileRecord> files = TestFiles(6);
  files[0].name = "DOOM2.ZIP";
  files[0].description[1] = "Shareware by Acme";
  files[1].description[0] = "A h\x84ndy editor";  // a umlaut
  files[2].name = "DOOMED.ZIP";
  files[3].name = "DOOM3.ZIP";
  files[3].deleted = 1;
  files[4].description[1] = "Also by ACME";
  files[5].description[2] = "acme on line 3, after an empty line 2";
  scenario.WriteCatalogue(files);
  struct Case {
    std::string typed;
    std::vector<std::string> shown;
  };
  // The shown numbers count the matches and not the records: "oom" finds records 1 and 3, which
  // appear as [1] and [2]. \x8E is the capital of the \x84 in the description, so ignoring case
  // has to cover the umlauts too.
  const Case cases[] = {
      {"oom", {"[1] DOOM2.ZIP", "[2] DOOMED.ZIP"}},
      {"acme", {"[1] DOOM2.ZIP", "[2] FILE05.ZIP"}},
      {"H\x8ENDY", {"[1] FILE02.ZIP"}},
      {"Description 6", {"[1] FILE06.ZIP"}},
  };
  for (const Case& c : cases) {
    ForgetSent(scenario.fakes);
    // After the typed text and Return, S stops the list and Q leaves the menu.
    Keys("S" + c.typed + "\rSQ");
    EXPECT_EQ(Run(CallerMenu), -1) << c.typed;
    EXPECT_TRUE(Has(Sent(), kPrompt + "Search Files\r\nSearch For : " + c.typed + "\r\n\f"))
        << c.typed;
    EXPECT_EQ(ListPages(), std::vector<std::vector<std::string>>{c.shown}) << c.typed;
    EXPECT_EQ(CountOf(Sent(), "End of List"), 1) << c.typed;
  }
}

TEST_F(FindFilesTest, ASearchWithoutMatchSaysSoAndAnEmptyOneGoesBack) {
  scenario.WriteCatalogue(TestFiles(3));
  Keys("Snothing\rS\rQ");
  EXPECT_EQ(Run(CallerMenu), -1);
  EXPECT_TRUE(Has(Sent(), "Search For : nothing\r\nNo Files Match Your Search\r\n\fTarvex"));
  EXPECT_TRUE(Has(Sent(), "Search For : \r\n\fTarvex"));
  // Drawn at the start, after the search that found nothing and after the empty one.
  EXPECT_EQ(CountOf(Sent(), "Tarvex v1.0\r\nTarvex v1.0"), 3);
}

TEST_F(FindFilesTest, FiftyMatchesPageBySevenNumberedOneToSevenWithMarkAndInfo) {
  std::vector<FileRecord> files = TestFiles(60);
  std::vector<std::string> matches;
  for (int n = 1; n <= 60; ++n) {
    // Leaving out every sixth of 60 files gives 50 matches with gaps between them, so a match's
    // place in the list differs from its record number. Fifty matches make seven full pages and an
    // eighth with one entry.
    if (n % 6 == 0) continue;
    files[std::size_t(n - 1)].description[1] = "the MATCH of " + std::to_string(n);
    matches.push_back(files[std::size_t(n - 1)].name);
  }
  scenario.WriteCatalogue(files);
  // Page 2 again after page 3, Info on its third row, Mark of its first, then on to the end.
  Keys("Smatch\r\r\rPI3\rM1\r\r\r\r\r\r\r\rQ");
  ASSERT_EQ(Run(CallerMenu), -1);
  const auto pages = ListPages();
  ASSERT_EQ(pages.size(), 12u);
  // The page, counted from 0, that each drawing must show: forward to the third, back to the
  // second, the second again after Info and once more after Mark, then on to the last.
  std::vector<std::size_t> order = {0, 1, 2, 1, 1, 1, 2, 3, 4, 5, 6, 7};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::size_t k = order[i];
    std::vector<std::string> want;
    for (std::size_t row = 0; row < 7 && 7 * k + row < matches.size(); ++row) {
      // Match 7 is the first row of the second page. Its star is there from drawing 5 on, the
      // first one after M1; the drawings of that page before it still show a 1.
      const bool marked = i >= 5 && 7 * k + row == 7;
      want.push_back("[" + (marked ? std::string("*") : std::to_string(row + 1)) + "] " +
                     matches[7 * k + row]);
    }
    EXPECT_EQ(pages[i], want) << "page " << i;
  }
  // Row 3 of the second page is match 7 + 2 = 9, FILE11.ZIP, and row 1 is match 7, FILE09.ZIP.
  // Info and Mark must both go from the row to the match and from there to its record.
  EXPECT_TRUE(Has(Sent(), "Name:  " + matches[9]));
  EXPECT_EQ(MarkList.paths[0], "/files/" + matches[7]);
  EXPECT_EQ(CountOf(Sent(), "End of List"), 1);
  EXPECT_TRUE(Has(Sent(), "End of List\r\n [M]ark"));
}

TEST_F(FindFilesTest, AMarkedMatchIsDownloadedAndCounted) {
  scenario.WriteCatalogue(TestFiles(5));
  // Stop and Quit come once the transfer is over: what the line held during it is not kept.
  scenario.fakes.process.onRun = [this](const RecordedRun&) {
    scenario.fakes.CallerTypes("SQ", scenario.fakes.clock.nowMs + 1000);
  };
  // The search leaves FILE04.ZIP alone in row 1, so M1 must mark the fourth file and not the
  // first.
  Keys("SFILE04\rM1DZ");
  ASSERT_EQ(Run(CallerMenu), -1);
  ASSERT_EQ(scenario.fakes.process.runs.size(), 1u);
  EXPECT_EQ(scenario.fakes.process.runs[0].arguments,
            (std::vector<std::string>{"sz", "/files/FILE04.ZIP"}));
  std::vector<int> counts;
  for (const FileRecord& record : scenario.ReadCatalogue()) counts.push_back(record.downloads);
  // Six counts for five files, because the catalogue starts with a placeholder record; FILE04.ZIP
  // is at index 4.
  EXPECT_EQ(counts, (std::vector<int>{0, 0, 0, 0, 1, 0}));
  EXPECT_FALSE(AnyMarked());
}

TEST_F(FindFilesTest, NewFilesOffersTheLastVisitAndTakesATypedDate) {
  // The years have two digits and span a century: 96 must rank before 26, and the last record's
  // date cannot be read at all.
  scenario.WriteCatalogue({Dated(1, "12/01/26"), Dated(2, "12/20/26"), Dated(3, "12/21/26"),
                           Dated(4, "01/05/27"), Dated(5, "03/05/96"), Dated(6, "bad date")});
  struct Case {
    const char* what;
    std::string visits;  // TARVEX.USR before the session
    std::string keys;
    std::string echo;
    std::vector<std::string> shown;
  };
  // With no date given there is nothing to compare, so even the record with the bad date is
  // listed.
  const std::vector<std::string> every = {"[1] FILE01.ZIP", "[2] FILE02.ZIP", "[3] FILE03.ZIP",
                                          "[4] FILE04.ZIP", "[5] FILE05.ZIP", "[6] FILE06.ZIP"};
  // Records of the given date itself are included: 12/20/26 shows FILE02.ZIP. Names match in any
  // case but only as a whole, so JOHN's visit is not offered to JOHN CALLER. \x15 wipes the eight
  // offered characters; its literal is split from "1/1/27" because a hex escape would take in the
  // digit that follows.
  const Case cases[] = {
      {"the offered date", "12/20/26 john%20caller\n", "\r", "12/20/26",
       {"[1] FILE02.ZIP", "[2] FILE03.ZIP", "[3] FILE04.ZIP"}},
      {"a typed date", "12/20/26 JOHN%20CALLER\n", "\x15" "1/1/27\r",
       "12/20/26" + RubOuts(8) + "1/1/27", {"[1] FILE04.ZIP"}},
      {"a date of the last century", "", "03/05/96\r", "03/05/96",
       {"[1] FILE01.ZIP", "[2] FILE02.ZIP", "[3] FILE03.ZIP", "[4] FILE04.ZIP", "[5] FILE05.ZIP"}},
      {"the first visit", "", "\r", "", every},
      {"another caller's visit", "12/20/26 JOHN\n", "\r", "", every},
  };
  for (const Case& c : cases) {
    // Each session writes its own visit to this file when it ends, so every case has to set it up
    // again.
    scenario.WriteFile(kVisitsName, c.visits);
    EXPECT_EQ(RunDoor("N" + c.keys + "SQ"), 0) << c.what;
    EXPECT_TRUE(Has(Sent(), "New Files\r\nNew Files Since (MM/DD/YY) : " + c.echo + "\r\n\f"))
        << c.what << "\n" << Sent();
    EXPECT_EQ(ListPages(), std::vector<std::vector<std::string>>{c.shown}) << c.what;
  }
}

TEST_F(FindFilesTest, NewFilesAsksAgainForNoDateAndSaysWhenNoneIsNewer) {
  scenario.WriteCatalogue({Dated(1, "12/01/26")});
  // A day that does not exist brings a hint and the question again, while a valid date with
  // nothing to show leads back to the menu.
  Keys("N12/32/26\r12/02/26\rQ");
  ASSERT_EQ(Run(CallerMenu), -1);
  EXPECT_TRUE(Has(Sent(), "12/32/26\r\nType The Date As MM/DD/YY\r\nNew Files Since (MM/DD/YY) : "
                          "12/02/26\r\nNo New Files Since 12/02/26\r\n\fTarvex"));
}

TEST_F(FindFilesTest, TheSecondVisitIsOfferedTheDateTheFirstEndedOn) {
  scenario.WriteCatalogue({Dated(1, "12/19/26"), Dated(2, "12/21/26")});
  scenario.fakes.clock.today = CalendarDate{2026, 12, 20};
  ASSERT_EQ(RunDoor("N\rSQ"), 0);
  EXPECT_TRUE(Has(Sent(), "New Files Since (MM/DD/YY) : \r\n"));
  EXPECT_EQ(scenario.ReadFile(kVisitsName), "12/20/26 JOHN%20CALLER\n");
  scenario.fakes.clock.today = CalendarDate{2026, 12, 23};
  // The same caller with the name in other capitals: the visit is still found, and at the end its
  // line is replaced, not doubled, with the name as it was given last.
  ASSERT_EQ(RunDoor("N\rSQ", "John Caller"), 0);
  EXPECT_TRUE(Has(Sent(), "New Files Since (MM/DD/YY) : 12/20/26\r\n"));
  EXPECT_EQ(ListPages(), (std::vector<std::vector<std::string>>{{"[1] FILE02.ZIP"}}));
  EXPECT_EQ(scenario.ReadFile(kVisitsName), "12/23/26 John%20Caller\n");
}

TEST_F(FindFilesTest, TheVisitIsKeptAfterAHangUpButNotAfterARunTimeErrorNorWithoutTheSetting) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int code;
    std::string visits;
  };
  // A new visit is added behind the lines that can be read, while damaged lines and the cut-off
  // "12/0" are dropped when the file is written. The damaged text is built with its length of 8
  // because it starts with a zero byte, which would otherwise end it.
  const Case cases[] = {
      {"a hang-up", [&] { scenario.fakes.lineState.hangUpAtMs = scenario.fakes.clock.nowMs + 5000; },
       0, "12/01/26 OTHER\n12/23/26 JOHN%20CALLER\n"},
      {"a damaged file", [&] { scenario.WriteFile(kVisitsName, std::string("\x00\xff\n\x1b[2J\n", 8) +
                                                                    "12/01/26 OTHER\n12/0"); },
       0, "12/01/26 OTHER\n12/23/26 JOHN%20CALLER\n"},
      {"a run-time error",
       [&] {
         // A directory in the catalogue's place makes the door fail with EISDIR after start-up.
         std::filesystem::remove(kDatabaseName);
         std::filesystem::create_directory(kDatabaseName);
       },
       EISDIR, "12/01/26 OTHER\n"},
      {"a session without the setting", [] { unsetenv("TARVEX_FIND"); }, 0, "12/01/26 OTHER\n"},
  };
  for (const Case& c : cases) {
    setenv("TARVEX_FIND", "1", 1);
    scenario.WriteCatalogue(TestFiles(2));
    scenario.WriteFile(kVisitsName, "12/01/26 OTHER\n");
    ResetDoor();
    scenario.fakes.lineState = FakeLineState{};
    scenario.WriteConfig({"GAP", ".", "Test BBS", "Test Sysop", "0", "1000", "DSZ.EXE", "NO"});
    scenario.WriteFile("DOOR.SYS", DoorSys("JOHN CALLER", "10", false));
    // Has to follow the setup above, since it replaces parts of it: the hang-up time, the visits
    // file, the catalogue or the setting.
    c.arrange();
    // Only the title screen is answered, so none of these sessions ends by Quit.
    scenario.fakes.CallerTypes(" ", scenario.fakes.clock.nowMs);
    EXPECT_EQ(scenario.Run({"TARVEX.CFG"}), c.code) << c.what;
    // This also removes the empty directory of the run-time error case, so that the next case can
    // write a catalogue under that name.
    std::filesystem::remove(kDatabaseName);
    EXPECT_EQ(scenario.ReadFile(kVisitsName), c.visits) << c.what;
  }
}

}  // namespace
}  // namespace tarvex
