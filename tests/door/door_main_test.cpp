/*
 * Runs the whole door from its command line to its exit code against fake line, terminal, clock
 * and locks. A test writes the configuration and, for a BBS caller, the drop file, queues keys or
 * sets a failure, and only then starts the run; afterwards it reads the sent bytes, the screen
 * rows, the files and the counters of the fakes. The door's settings are globals that outlive a
 * run, so some tests set or clear them around it. Tests that loop over cases build a new Scenario
 * for each, so files and output do not mix.
 */
#include "door/door_main.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "catalogue/pack.h"
#include "door/title_screen.h"
#include "doorkit/session.h"
#include "harness/scenario.h"
#include "platform/signals.h"

namespace tarvex {
namespace {

// The defaults describe a remote ANSI caller whose level 10 differs from the configured sysop
// level, so a test changes only the field it is about.
struct Caller {
  std::string port = "COM1:";
  std::string speed = "2400";
  std::string name = "JOHN CALLER";
  std::string level = "10";
  std::string minutes = "45";
  std::string graphics = "GR";
};

// DOOR.SYS of 20 lines: port, speed, name on 10, level on 15, minutes on 19, ANSI on 20.
std::string DoorSys(const Caller& c) {
  std::vector<std::string> lines(20, "0");
  lines[0] = c.port;
  lines[1] = c.speed;
  lines[9] = c.name;
  lines[14] = c.level;
  lines[18] = c.minutes;
  lines[19] = c.graphics;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Line six is the sysop level. The default 1000 matches neither the default caller's 10 nor a
// local session, so neither is the sysop unless a test asks for it.
std::vector<std::string> Config(const std::string& sysopLevel = "1000") {
  return {"GAP", ".", "Test BBS", "Test Sysop", "0", sysopLevel, "DSZ.EXE", "NO"};
}

class DoorMainTest : public ::testing::Test {
 protected:
  Scenario scenario;

  // A BBS session of the caller described, with the drop file in the current directory.
  int RunCaller(const Caller& caller, const std::string& sysopLevel = "1000") {
    scenario.WriteConfig(Config(sysopLevel));
    scenario.WriteFile("DOOR.SYS", DoorSys(caller));
    return scenario.Run({"TARVEX.CFG"});
  }
  // F9 waits in the queue until the title's key wait and ends the session there, so nothing after
  // the title is shown.
  void PressF9() { scenario.fakes.terminal.PressExtended(kScanF9); }
  // Rows 24 and 25 hold the status lines, which have to be gone once the door has ended.
  bool StatusRowsBlank() { return scenario.Row(24).empty() && scenario.Row(25).empty(); }
};

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text;
  return all;
}

TEST_F(DoorMainTest, LocalSessionShowsTheAnsiTitleAndWaitsForAKey) {
  scenario.WriteConfig(Config());
  PressF9();
  EXPECT_EQ(scenario.RunLocal("Sysop Local"), 0);
  std::vector<std::string> lines = PlainTitleLines();
  EXPECT_EQ(scenario.Row(1), "");
  EXPECT_EQ(scenario.Row(3), lines[0]);
  EXPECT_EQ(scenario.Row(4), lines[1]);
  // The ANSI layout is not one unbroken block: seventeen lines from row 3 would end on row 19, but
  // the last stands on row 21.
  EXPECT_EQ(scenario.Row(21), lines[16]);
  // An empty queue proves that the door took the key and did not run past the title.
  EXPECT_TRUE(scenario.fakes.terminal.keys.empty());
  EXPECT_TRUE(StatusRowsBlank());
}

TEST_F(DoorMainTest, PlainCallerGetsThePlainTitleFromTheTopOfTheClearedScreen) {
  Caller local;
  // COM0: makes the drop file's caller a local one, so the title is on the screen and nothing goes
  // out on the line.
  local.port = "COM0:";
  local.graphics = "NG";
  PressF9();
  EXPECT_EQ(RunCaller(local), 0);
  std::vector<std::string> lines = PlainTitleLines();
  for (int row = 1; row <= 17; ++row) EXPECT_EQ(scenario.Row(row), lines[row - 1]) << row;
  EXPECT_EQ(scenario.Sent(), "");
}

TEST_F(DoorMainTest, AnsiCallerReceivesTheTitleAndTheColourResetAtTheEnd) {
  PressF9();
  EXPECT_EQ(RunCaller(Caller{}), 0);
  EXPECT_EQ(scenario.Sent(), Joined(AnsiTitleTexts()) + "\x1b[0;37;40m");
  EXPECT_TRUE(scenario.fakes.lineState.closed);
}

TEST_F(DoorMainTest, PlainRemoteCallerReceivesThePlainTitleLines) {
  Caller plain;
  plain.graphics = "NG";
  PressF9();
  EXPECT_EQ(RunCaller(plain), 0);
  // The comparison is exact, so a plain caller gets no escape sequence, not even the colour reset
  // an ANSI caller gets at the end.
  std::string want;
  for (const std::string& line : PlainTitleLines()) want += line + "\r\n";
  EXPECT_EQ(scenario.Sent(), want);
}

TEST_F(DoorMainTest, MissingCatalogueIsCreatedAsOneZeroRecordBeforeTheTitle) {
  bool catalogueAtTitle = false;
  // The file is looked for from inside a send, because a look after the run could not tell whether
  // it was made before or after the title.
  scenario.fakes.lineState.onSend = [&](FakeLineState&) {
    if (!catalogueAtTitle) catalogueAtTitle = scenario.FileThere("TARVEX.DAT");
  };
  PressF9();
  EXPECT_EQ(RunCaller(Caller{}), 0);
  EXPECT_TRUE(catalogueAtTitle);
  EXPECT_EQ(scenario.ReadFile("TARVEX.DAT"), std::string(508, '\0'));
}

// The first lock comes before the title; the caller and the sysop learn why the door ends.
TEST_F(DoorMainTest, ACatalogueLockedToTheLimitIsToldOnBothScreensBeforeTheEndWithEleven) {
  const std::string busy = "The file catalogue is busy; please try again later.";
  // Each attempt at a lock now fails, and the system's error number becomes the exit code.
  scenario.fakes.locks.lockError = EAGAIN;
  EXPECT_EQ(RunCaller(Caller{}), EAGAIN);
  EXPECT_NE(scenario.SentText().find("\r\n" + busy + "\r\n"), std::string::npos)
      << scenario.SentText();
  EXPECT_NE(scenario.ScreenText().find("\n" + busy), std::string::npos) << scenario.ScreenText();
  EXPECT_EQ(scenario.SentText().find(PlainTitleLines()[0]), std::string::npos);
}

TEST_F(DoorMainTest, ExistingCatalogueIsLeftAsItIs) {
  FileRecord record;
  record.path = "/files/GAME.ZIP";
  record.name = "GAME.ZIP";
  record.size = "12345";
  scenario.WriteCatalogue({record, record});
  const std::string before = scenario.ReadFile("TARVEX.DAT");
  scenario.WriteConfig(Config());
  // The x gets past the title and the Q leaves the menu, so the catalogue is compared after a full
  // session.
  scenario.fakes.terminal.Type("xQ");
  EXPECT_EQ(scenario.RunLocal(), 0);
  EXPECT_EQ(scenario.ReadFile("TARVEX.DAT"), before);
}

TEST_F(DoorMainTest, SessionSettingsAfterStartUpNamePortOneAndTheDoorTitle) {
  Caller onPortTwo;
  onPortTwo.port = "COM2:";
  PressF9();
  EXPECT_EQ(RunCaller(onPortTwo), 0);
  // The line is opened on the caller's port 2, while the session setting reads 1 once the door has
  // started.
  EXPECT_EQ(scenario.fakes.lineState.port, 2);
  EXPECT_EQ(DoorSession.comPort, 1);
  EXPECT_EQ(DoorSession.doorTitle, "TARVEX v1.0");
}

// The sysop's menu offers Edit Files, the caller's menu does not; both quit with Q.
TEST_F(DoorMainTest, SysopIsDecidedByLineSixAsTextAgainstTheCallersLevel) {
  struct Case {
    std::string level, line6;
    bool sysop;
  };
  // Only equal text makes a sysop: "0100" and "100 " have the value of level 100 but differ as
  // strings, and "-7" matches "-7" although it is negative.
  const Case cases[] = {
      {"100", "100", true}, {"100", "100 ", false}, {"100", " 100", false},
      {"100", "0100", false}, {"-7", "-7", true}, {"100", "", false},
  };
  for (const Case& c : cases) {
    Scenario run;
    Caller caller;
    caller.level = c.level;
    run.WriteConfig(Config(c.line6));
    run.WriteFile("DOOR.SYS", DoorSys(caller));
    // These keys come from the local keyboard, which works during a remote session too, while the
    // menu is read from what the caller was sent.
    run.fakes.terminal.Type("xQ");
    EXPECT_EQ(run.Run({"TARVEX.CFG"}), 0);
    EXPECT_EQ(run.SentText().find("Edit Files") != std::string::npos, c.sysop)
        << "level " << c.level << ", line 6 '" << c.line6 << "'";
    // Line six is kept with its blanks; trimming it would turn "100 " into a match.
    EXPECT_EQ(DoorConfig.sysopLevel, c.line6);
  }
}

TEST_F(DoorMainTest, LocalSessionIsTheSysopsExactlyWhenLineSixIsZero) {
  for (const char* line6 : {"0", "1000"}) {
    Scenario run;
    run.WriteConfig(Config(line6));
    run.fakes.terminal.Type("xQ");
    EXPECT_EQ(run.RunLocal(), 0);
    // The std::string on one side makes this a comparison of text and not of two pointers.
    EXPECT_EQ(run.ScreenText().find("Edit Files") != std::string::npos,
              line6 == std::string("0"))
        << line6;
  }
}

TEST_F(DoorMainTest, FatalStartUpErrorsShowTwoBeepsAndTheirMessageAndEndWithCodeZero) {
  struct Case {
    const char* what;
    std::function<void(Scenario&)> prepare;
    std::vector<std::string> parameters;
    std::string message;
  };
  const std::vector<std::string> config = Config();
  // Each case spoils one thing and leaves what is checked before it in order, so its message can
  // only come from that fault. The BBS type is shown in capitals with its trailing blank kept:
  // "gap " is reported as 'GAP '.
  const Case cases[] = {
      {"no parameter", [](Scenario&) {}, {},
       "\xfe ERROR: Config file name not specified on command line!"},
      {"no configuration", [](Scenario&) {}, {"TARVEX.CFG"},
       "\xfe ERROR: Unable to open file 'TARVEX.CFG'!"},
      {"letters on line 5",
       [](Scenario& s) { s.WriteConfig({"GAP", ".", "B", "S", "fast", "1000", "DSZ.EXE", "NO"}); },
       {"TARVEX.CFG"}, "\xfe Error in configuration file 'TARVEX.CFG'!"},
      {"unknown BBS type",
       [](Scenario& s) { s.WriteConfig({"gap ", ".", "B", "S", "0", "1000", "DSZ.EXE", "NO"}); },
       {"TARVEX.CFG"}, "\xfe Error in configuration--invalid BBS type 'GAP '!"},
      {"interrupt 16",
       [](Scenario& s) {
         // Both files are good here, so start-up gets as far as the second parameter, the
         // interrupt number.
         s.WriteConfig(Config());
         s.WriteFile("DOOR.SYS", DoorSys(Caller{}));
       },
       {"TARVEX.CFG", "16"}, "\xfe ERROR: Invalid Nonstandard IRQ!"},
      {"no drop file",
       [](Scenario& s) { s.WriteConfig({"GAP", "NODES/N1", "B", "S", "0", "1", "D", "NO"}); },
       {"TARVEX.CFG"}, "\xfe ERROR: NODES/N1/DOOR.SYS not found!"},
      {"damaged drop file",
       [](Scenario& s) {
         Caller broken;
         // Letters where a number belongs make the drop file unreadable although it is there,
         // which gives a different message from a missing one.
         broken.level = "sysop";
         s.WriteConfig(Config());
         s.WriteFile("DOOR.SYS", DoorSys(broken));
       },
       {"TARVEX.CFG"}, "\xfe ERROR: Could not read from file: ./DOOR.SYS"},
  };
  for (const Case& c : cases) {
    Scenario run;
    c.prepare(run);
    EXPECT_EQ(run.Run(c.parameters), 0) << c.what;
    // The text goes out as plain output because these errors end the door before the terminal is
    // opened; the open and close counts of 0 below confirm it.
    EXPECT_EQ(run.fakes.terminal.plainOutput, "\a\a" + c.message + "\n") << c.what;
    EXPECT_FALSE(run.FileThere("TARVEX.DAT")) << c.what;
    EXPECT_EQ(run.fakes.terminal.openCount, 0) << c.what;
    EXPECT_EQ(run.fakes.terminal.closeCount, 0) << c.what;
    EXPECT_EQ(run.Sent(), "") << c.what;
  }
}

TEST_F(DoorMainTest, EveryEndRunsTheShutdownAndGivesTheTerminalBack) {
  struct Case {
    const char* what;
    std::function<void(Scenario&)> prepare;
    int code;
  };
  // The setup shared by the cases: a remote ANSI caller, to which each adds its own way of ending.
  auto remote = [](Scenario& s) {
    s.WriteConfig(Config());
    s.WriteFile("DOOR.SYS", DoorSys(Caller{}));
  };
  const Case cases[] = {
      {"quit", [&](Scenario& s) { remote(s); s.fakes.CallerTypes("xQ"); }, 0},
      {"sysop's F9", [&](Scenario& s) { remote(s); s.fakes.terminal.PressExtended(kScanF9); }, 0},
      {"lost carrier", [&](Scenario& s) { remote(s); s.fakes.lineState.hangUpAtMs = 0; }, 0},
      {"inactivity", [&](Scenario& s) { remote(s); }, 0},
      {"end signal", [&](Scenario& s) { remote(s); RaiseEndSignal(); }, 0},
      {"run-time error",
       [&](Scenario& s) {
         remote(s);
         // A directory under the catalogue's name cannot be opened for writing, so the door fails
         // with EISDIR after start-up has succeeded.
         std::filesystem::create_directory(s.directory + "/TARVEX.DAT");
       },
       EISDIR},
  };
  for (const Case& c : cases) {
    Scenario run;
    c.prepare(run);
    EXPECT_EQ(run.Run({"TARVEX.CFG"}), c.code) << c.what;
    EXPECT_TRUE(DoorKit.shutDown) << c.what;
    EXPECT_EQ(run.fakes.terminal.openCount, 1) << c.what;
    // One close for one open: the terminal is given back exactly once, whichever way the session
    // ends.
    EXPECT_EQ(run.fakes.terminal.closeCount, 1) << c.what;
    EXPECT_GE(run.fakes.terminal.showCount, 1) << c.what;
    EXPECT_TRUE(run.fakes.lineState.closed) << c.what;
    EXPECT_TRUE(run.Row(24).empty() && run.Row(25).empty()) << c.what;
    // The shutdown's colour reset is the last thing the caller gets.
    const std::string reset = "\x1b[0;37;40m";
    const std::string& sent = run.Sent();
    // The min keeps the start at 0 when less than a whole reset was sent; the unsigned subtraction
    // would otherwise wrap and substr would throw instead of the check failing.
    EXPECT_EQ(sent.substr(sent.size() - std::min(sent.size(), reset.size())), reset) << c.what;
    // The end signal is process-wide, so without this the next case would end by it at once.
    ClearEndSignal();
  }
}

TEST_F(DoorMainTest, ConfigurationGoneBeforeTheOptionsAreReadEndsWithItsErrorNumber) {
  // The first send happens during the title, when start-up has already read the configuration; the
  // options are read from it later and find it gone. Later sends repeat the removal, which does
  // nothing to an absent file.
  scenario.fakes.lineState.onSend = [&](FakeLineState&) {
    std::filesystem::remove(scenario.directory + "/TARVEX.CFG");
  };
  scenario.fakes.CallerTypes("xQ");
  EXPECT_EQ(RunCaller(Caller{}), ENOENT);
  EXPECT_TRUE(DoorKit.shutDown);
  EXPECT_EQ(scenario.Sent(), Joined(AnsiTitleTexts()) + "\x1b[0;37;40m") << "no menu followed";
}

TEST_F(DoorMainTest, FaultEscapingTheDoorStillShutsDownAndReportsItself) {
  bool thrown = false;
  scenario.fakes.lineState.onSend = [&](FakeLineState&) {
    // The hook throws only once and notes it before throwing, so whatever the shutdown sends goes
    // through and the shutdown itself can be judged.
    if (thrown) return;
    thrown = true;
    throw std::runtime_error("test fault");
  };
  EXPECT_EQ(RunCaller(Caller{}), 255);
  EXPECT_TRUE(DoorKit.shutDown);
  EXPECT_TRUE(scenario.fakes.lineState.closed);
  // The counts are compared with each other, so the check holds however often the terminal was
  // opened.
  EXPECT_EQ(scenario.fakes.terminal.closeCount, scenario.fakes.terminal.openCount);
  EXPECT_NE(scenario.fakes.terminal.plainOutput.find("internal error: test fault"),
            std::string::npos);
}

FileRecord Record(const std::string& name, bool deleted) {
  FileRecord record;
  record.deleted = deleted ? 1 : 0;
  record.path = "/files/" + name;
  record.name = name;
  record.size = "100";
  record.date = "01/02/95";
  return record;
}

TEST_F(DoorMainTest, RequestedPackRunsAfterANormalQuitOnly) {
  for (bool quit : {true, false}) {
    Scenario run;
    run.WriteConfig(Config());
    run.WriteCatalogue({Record("A.ZIP", false), Record("B.ZIP", true), Record("C.ZIP", false)});
    // The request is set directly, as if it had been made during the session; only the way the
    // session ends differs between the two rounds.
    PackRequest = kPackRequested;
    if (quit) run.fakes.terminal.Type("xQ");
    EXPECT_EQ(run.RunLocal(), 0);
    std::vector<FileRecord> records = run.ReadCatalogue();
    // The record at index 0 is counted too: three files give 4, and packing away the deleted B.ZIP
    // leaves 3. It is an ASSERT because the lines below index the records.
    ASSERT_EQ(records.size(), quit ? 3u : 4u) << (quit ? "quit" : "inactivity");
    if (quit) {
      EXPECT_EQ(records[1].name, "A.ZIP");
      EXPECT_EQ(records[2].name, "C.ZIP");
      // C.ZIP moves from place 3 to place 2 and its stored number has to follow.
      EXPECT_EQ(records[2].recordNumber, 2);
    }
  }
}

TEST_F(DoorMainTest, NoPackWithoutTheRequest) {
  scenario.WriteConfig(Config());
  scenario.WriteCatalogue({Record("A.ZIP", false), Record("B.ZIP", true)});
  // The deleted B.ZIP stays in the file, so the bytes must match and not just the visible entries.
  const std::string before = scenario.ReadFile("TARVEX.DAT");
  scenario.fakes.terminal.Type("xQ");
  EXPECT_EQ(scenario.RunLocal(), 0);
  EXPECT_EQ(scenario.ReadFile("TARVEX.DAT"), before);
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// The all-files list makes the session's work place; every end of the session takes it away,
// and a killed session's leftover goes when the next one makes its own.
TEST_F(DoorMainTest, TheWorkPlaceGoesAtEveryEndAndALeftoverWithIt) {
  struct Case {
    const char* what;
    std::function<void(Scenario&)> prepare;
    int code;
  };
  // In the typed keys x passes the title, F asks for the list, A aborts at the protocol menu and Q
  // quits; the cases without A are still inside the list when they end.
  const Case cases[] = {
      {"quit after the list", [](Scenario& s) { s.fakes.CallerTypes("xFAQ"); }, 0},
      {"hang-up at the protocol key",
       [](Scenario& s) {
         s.fakes.CallerTypes("xF");
         s.fakes.lineState.hangUpAtMs = s.fakes.clock.nowMs + 60000;
       },
       0},
      {"run-time error in the list",
       [](Scenario& s) {
         s.fakes.CallerTypes("xF");
         // The error is switched on only after a work place was made, so the earlier catalogue
         // locks succeed and the failure strikes while there is something to remove.
         s.fakes.locks.beforeLock = [&s](LockKind) {
           if (!s.fakes.locks.madePlaces.empty()) s.fakes.locks.lockError = EIO;
         };
       },
       EIO},
  };
  for (const Case& c : cases) {
    Scenario run;
    run.WriteConfig(Config());
    run.WriteFile("DOOR.SYS", DoorSys(Caller{}));
    // A leftover with a file in it shows that a place is removed with its contents.
    std::filesystem::create_directory(run.directory + "/TVWORK.dead01");
    run.WriteFile("TVWORK.dead01/TARVEX.TXT", "a killed session's list");
    c.prepare(run);
    EXPECT_EQ(run.Run({"TARVEX.CFG"}), c.code) << c.what;
    // One place is made per session, and the empty list below covers both that one and the
    // leftover.
    EXPECT_EQ(run.fakes.locks.madePlaces.size(), 1u) << c.what;
    EXPECT_TRUE(run.WorkPlaces().empty()) << c.what;
  }
}

TEST_F(DoorMainTest, AWorkPlaceThatCannotBeMadeEndsWithItsErrorNumber) {
  // The session gets through the title and the menu first; the error appears when F needs the work
  // place.
  scenario.fakes.locks.makeError = EACCES;
  scenario.fakes.CallerTypes("xF");
  EXPECT_EQ(RunCaller(Caller{}), EACCES);
  EXPECT_TRUE(scenario.WorkPlaces().empty());
}

}  // namespace
}  // namespace tarvex
