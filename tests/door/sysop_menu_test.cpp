// The sysop's menu on the whole door: its boxes, its keys, and the pack at a normal Quit after
// a save in the record editor (none after a hang-up or F9).
#include "door/sysop_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/browse_fixture.h"
#include "doorkit/statusline.h"
#include "harness/scenario.h"
#include "screen/terminal_keys.h"

namespace tarvex {
namespace {

// DOOR.SYS of the sysop (level 1000) on COM1 at 2400 bit/s, plain or ANSI.
std::string SysopDoorSys(bool ansi) {
  std::vector<std::string> lines(20, "0");
  lines[0] = "COM1:";
  lines[1] = "2400";
  lines[9] = "JANE SYSOP";
  lines[14] = "1000";
  lines[18] = "60";
  lines[19] = ansi ? "GR" : "NG";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class SysopMenuTest : public ::testing::Test {
 protected:
  Scenario scenario;

  // Runs one whole session and returns its exit code. The keys are queued before Run, which comes
  // back only when the session is over, so they must carry it to the end: an x for the title's key
  // prompt, then the menu choices.
  int RunSysop(const std::string& keys, bool ansi = false) {
    scenario.WriteConfig({"GAP", ".", "Test BBS", "Test Sysop", "0", "1000", "DSZ.EXE", "NO"});
    scenario.WriteFile("DOOR.SYS", SysopDoorSys(ansi));
    scenario.fakes.CallerTypes(keys);
    return scenario.Run({"TARVEX.CFG"});
  }

  // Keeps the order of the file and includes record 0, whose name is empty, so file n of TestFiles
  // stands at index n until a pack moves it.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const FileRecord& record : scenario.ReadCatalogue()) names.push_back(record.name);
    return names;
  }

  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

TEST_F(SysopMenuTest, ThePlainMenuShowsTheTitleTwiceAndTheSixChoices) {
  ASSERT_EQ(RunSysop("xQ"), 0);
  // The box is 42 columns wide, two walls and 40 inside, and 19 blanks centre it on 80 columns (19
  // + 42 + 19).
  const std::string indent(19, ' ');
  const std::string empty = indent + "\xdb" + std::string(40, ' ') + "\xdb\r\n";
  const std::string box = "Tarvex v1.0\r\nTarvex v1.0\r\n\r\n\r\n\r\n\r\n\r\n" + indent +
                          std::string(42, '\xdc') + "\r\n" + empty + indent +
                          "\xdb [A] Add Files       [V] View Files     \xdb\r\n" + empty + indent +
                          "\xdb [D] DownLoad Files  [E] Edit Files     \xdb\r\n" + empty + indent +
                          "\xdb [H] Help            [Q] Quit To BBS    \xdb\r\n" + empty + indent +
                          std::string(42, '\xdf') + "\r\n" + std::string(37, ' ') + "\xaf\xaf Quit";
  EXPECT_TRUE(Has(scenario.SentText(), box)) << scenario.SentText();
}

TEST_F(SysopMenuTest, TheAnsiBoxStandsOnRowsSevenToFifteenAndFIsNotAChoice) {
  // The F is typed between x and Q, so the menu has to pass over it and still take the Q.
  ASSERT_EQ(RunSysop("xFQ", true), 0);
  EXPECT_EQ(scenario.Row(7), std::string(19, ' ') + std::string(42, '\xdc'));
  EXPECT_EQ(scenario.Row(9), std::string(19, ' ') +
                                 "\xdb [A] Add Files       [V] View Files     \xdb");
  EXPECT_EQ(scenario.Row(11), std::string(19, ' ') +
                                  "\xdb [D] DownLoad Files  [E] Edit Files     \xdb");
  EXPECT_EQ(scenario.Row(13), std::string(19, ' ') +
                                  "\xdb [H] Help            [Q] Quit To BBS    \xdb");
  EXPECT_EQ(scenario.Row(15), std::string(19, ' ') + std::string(42, '\xdf'));
  EXPECT_TRUE(Has(scenario.Row(16), "\xaf\xaf Quit"));
  EXPECT_FALSE(scenario.FileThere(scenario.WorkFile("TARVEX.TXT"))) << "F made no all-files list";
}

TEST_F(SysopMenuTest, EditAndDeleteThenQuitPacksTheCatalogue) {
  scenario.WriteCatalogue(TestFiles(4));
  // The keys answer in turn: x the title, E the menu, file02 and Enter the name prompt, ZQ the
  // editor, where they delete the record and leave. E with a bare Enter then opens the prompt
  // again without naming a file, and the last Q quits from the menu.
  ASSERT_EQ(RunSysop("xEfile02\rZQ" "E\r" "Q"), 0);
  EXPECT_TRUE(Has(scenario.SentText(), "Edit Files\r\nFile To Edit : file02\r\n"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "FILE01.ZIP", "FILE03.ZIP", "FILE04.ZIP"}));
  // FILE04 was record 4. With FILE02 gone it stands at index 3, and its stored number has to
  // follow.
  EXPECT_EQ(scenario.ReadCatalogue()[3].recordNumber, 3);
}

TEST_F(SysopMenuTest, ASessionEndedByHangUpOrF9AfterASaveIsNotPacked) {
  for (bool hangUp : {true, false}) {
    // Each ending gets its own Scenario, since a pass leaves a changed catalogue, clock and line
    // behind.
    Scenario run;
    run.WriteCatalogue(TestFiles(3));
    run.WriteConfig({"GAP", ".", "Test BBS", "Test Sysop", "0", "1000", "DSZ.EXE", "NO"});
    run.WriteFile("DOOR.SYS", SysopDoorSys(false));
    run.fakes.CallerTypes("xEfile02\rZQ");
    // A minute of fake time lets the keys above be used up, so the ending meets a session whose
    // deletion is already saved.
    const std::int64_t later = 60 * 1000;
    if (hangUp)
      run.fakes.lineState.hangUpAtMs = run.fakes.clock.nowMs + later;
    else
      run.fakes.terminal.PressExtended(kScanF9, run.fakes.clock.nowMs + later);
    ASSERT_EQ(run.Run({"TARVEX.CFG"}), 0);
    std::vector<FileRecord> records = run.ReadCatalogue();
    // Four records are the nameless one and three files; a pack would have left three. FILE02
    // keeps its place at index 2, with its name overwritten and its flag set.
    ASSERT_EQ(records.size(), 4u) << (hangUp ? "hang-up" : "F9");
    EXPECT_EQ(records[2].name, "**********");
    EXPECT_EQ(records[2].deleted, 1);
  }
}

}  // namespace
}  // namespace tarvex
