// The door log as a sysop reads it after whole sessions run through the door's main path.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "door/door_main.h"
#include "doorkit/door_log.h"
#include "harness/scenario.h"
#include "platform/signals.h"

namespace tarvex {
namespace {

// DOOR.SYS of 20 lines: port, speed, name on 10, level on 15, minutes on 19, ANSI on 20.
std::string DoorSys(const std::string& name, const std::string& minutes = "45",
                    const std::string& level = "10") {
  std::vector<std::string> lines(20, "0");
  lines[0] = "COM1:";
  lines[1] = "2400";
  lines[9] = name;
  lines[14] = level;
  lines[18] = minutes;
  lines[19] = "NG";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The least a session needs to get through start-up: the configuration and a DOOR.SYS on COM1.
// Level 10 is not the 1000 on the configuration's sixth line, so the caller gets the caller's
// menu.
void RemoteCaller(Scenario& s, const std::string& name = "JOHN CALLER",
                  const std::string& minutes = "45") {
  s.WriteConfig({"GAP", ".", "Test BBS", "Test Sysop", "0", "1000", "DSZ.EXE", "NO"});
  s.WriteFile("DOOR.SYS", DoorSys(name, minutes));
}

// The log's lines without the time stamp and the process ("2026-... TARVEX10[12] ").
std::vector<std::string> LogEvents(const Scenario& s) {
  std::vector<std::string> events;
  std::istringstream in(s.ReadFile(kDoorLogName));
  for (std::string line; std::getline(in, line);) {
    // The first "] " closes the process number, so a later one inside a logged value stays in the
    // event. A line without it is kept whole and so shows up in a failed comparison instead of
    // being lost.
    std::size_t mark = line.find("] ");
    events.push_back(mark == std::string::npos ? line : line.substr(mark + 2));
  }
  return events;
}

TEST(SessionLogTest, AScriptedSessionLogsItsStartEachTransferAndItsEnd) {
  Scenario s;
  RemoteCaller(s, "ANN CALLER");
  s.WriteFile("GSZ.EXE", "#!/bin/sh\n");
  s.WriteFile("DSZ.EXE", "#!/bin/sh\n");
  FileRecord file;
  file.path = "GAME.ZIP";
  file.name = "GAME.ZIP";
  file.size = "5";
  file.description[0] = "A game";
  s.WriteCatalogue({file});
  s.WriteFile("GAME.ZIP", "12345");
  // One result for each run of the transfer program: the first succeeds, the second ends with 1
  // and must be logged as failed.
  s.fakes.process.results = {{0, 0}, {0, 1}};
  // No real time passes in a run. Moving the clock by 12000 ms is what gives seconds=12 in both
  // transfer lines.
  s.fakes.process.onRun = [&](const RecordedRun&) { s.fakes.clock.nowMs += 12000; };
  // Title, View, Mark row 1, Download with Zmodem; after the transfer (whose leftovers the
  // door throws away) Stop, the files list with Xmodem, and later Quit.
  const std::int64_t now = s.fakes.clock.nowMs;
  // The keys are timed around the transfers: the first is over at 12 seconds, the next keys come
  // at 30, and Quit comes at 60, which makes minutes-used=1.
  s.fakes.CallerTypes("xVM1DZ");
  s.fakes.CallerTypes("SFX", now + 30000);
  s.fakes.CallerTypes("Q", now + 60000);
  EXPECT_EQ(s.Run({"TARVEX.CFG"}), 0);
  std::vector<std::string> events = LogEvents(s);
  ASSERT_EQ(events.size(), 4u) << s.ReadFile(kDoorLogName) << s.SentText();
  EXPECT_EQ(events[0],
            "start caller=\"ANN CALLER\" level=10 minutes=45 speed=2400 line=COM1 "
            "config=\"TARVEX.CFG\"");
  EXPECT_EQ(events[1], "download file=\"GAME.ZIP\" protocol=Zmodem bytes=5 result=ok seconds=12");
  // rfind with position 0 can only match at the start of the line. The number of bytes is left
  // open here, as it depends on the list's text.
  EXPECT_EQ(events[2].rfind("files-list file=\"TARVEX.TXT\" protocol=Xmodem bytes=", 0), 0u)
      << events[2];
  EXPECT_NE(events[2].find(" result=failed seconds=12"), std::string::npos) << events[2];
  EXPECT_EQ(events[2].find("bytes=unknown"), std::string::npos) << "the list's size is known";
  EXPECT_EQ(events[3], "end reason=quit minutes-used=1 exit=0");
}

// A DOOR32.SYS session names the line it was handed: the handle, and telnet when the door
// speaks it there; a local one (comm type 0) has none, whatever line 2 says.
TEST(SessionLogTest, ADoor32SessionLogsTheHandleItWasGivenAsItsLine) {
  // The blanks around each text pin the whole value down, so "line=handle7" cannot be met by a
  // longer one. The local session logs speed 0 although its file says 38400.
  const struct {
    const char* commType;
    const char* line;
  } cases[] = {{"1", " speed=38400 line=handle7 "},
               {"2", " speed=38400 line=telnet-handle7 "},
               {"0", " speed=0 line=local "}};
  for (const auto& c : cases) {
    Scenario s;
    s.WriteConfig({"DOOR32", ".", "Test BBS", "Test Sysop", "0", "1000", "DSZ.EXE", "NO"});
    s.WriteFile("DOOR32.SYS", std::string(c.commType) +
                                  "\r\n7\r\n38400\r\nBBS\r\n12\r\nAnn Caller\r\nAnn\r\n10\r\n"
                                  "45\r\n1\r\n2\r\n");
    s.fakes.CallerTypes("xQ");
    EXPECT_EQ(s.Run({"TARVEX.CFG"}), 0) << c.commType;
    std::vector<std::string> events = LogEvents(s);
    ASSERT_FALSE(events.empty()) << c.commType;
    EXPECT_NE(events.front().find(c.line), std::string::npos) << events.front();
  }
}

// The end of the session stopping a transfer program leaves the transfer's line before the end
// line, with the end's word as its result; the file sent before it keeps its line and its count.
TEST(SessionLogTest, ATransferCutOffByTheEndOfTheSessionIsLoggedBeforeTheEnd) {
  // cut ends the session from inside a running transfer, and word is the reason expected both as
  // the transfer's result and as the session's end.
  struct Case {
    const char* what;
    std::function<void(Scenario&)> cut;
    std::string word;
  };
  const Case cases[] = {
      {"hang-up", [](Scenario& s) { s.fakes.lineState.hangUpAtMs = s.fakes.clock.nowMs; },
       "lost-carrier"},
      {"end signal", [](Scenario&) { RaiseEndSignal(); }, "end-signal"},
  };
  for (const Case& c : cases) {
    Scenario s;
    RemoteCaller(s);
    s.WriteFile("GSZ.EXE", "#!/bin/sh\n");
    std::vector<FileRecord> files;
    for (const char* name : {"GAME.ZIP", "TOOL.ZIP"}) {
      FileRecord file;
      file.path = name;
      file.name = name;
      file.size = "5";
      files.push_back(file);
      s.WriteFile(name, "12345");
    }
    s.WriteCatalogue(files);
    int runs = 0;
    // The first file goes through and the session is cut during the second. The clock moves before
    // the cut, so the transfer that was stopped also lasts 12 seconds and the hang-up falls at the
    // time already reached.
    s.fakes.process.onRun = [&](const RecordedRun&) {
      s.fakes.clock.nowMs += 12000;
      if (++runs == 2) c.cut(s);
    };
    s.fakes.CallerTypes("xVM1M2DZ");
    EXPECT_EQ(s.Run({"TARVEX.CFG"}), 0) << c.what;
    // The end signal outlives the scenario, so it must be cleared or the next session would end at
    // once.
    ClearEndSignal();
    std::vector<std::string> events = LogEvents(s);
    ASSERT_EQ(events.size(), 4u) << c.what << "\n" << s.ReadFile(kDoorLogName);
    EXPECT_EQ(events[1], "download file=\"GAME.ZIP\" protocol=Zmodem bytes=5 result=ok seconds=12");
    EXPECT_EQ(events[2], "download file=\"TOOL.ZIP\" protocol=Zmodem bytes=5 result=" + c.word +
                             " seconds=12")
        << c.what;
    EXPECT_EQ(events[3].rfind("end reason=" + c.word + " ", 0), 0u) << events[3];
    const std::vector<FileRecord> records = s.ReadCatalogue();
    // The placeholder record comes first, so GAME.ZIP is record 1 and TOOL.ZIP record 2. Only the
    // file that was sent to the end is counted.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].downloads, 1) << c.what;
    EXPECT_EQ(records[2].downloads, 0) << c.what;
  }
}

TEST(SessionLogTest, EveryEndOfASessionIsLoggedWithItsReason) {
  struct Case {
    const char* what;
    std::function<void(Scenario&)> prepare;
    std::vector<std::string> parameters;
    std::string end;
  };
  const std::vector<std::string> door = {"TARVEX.CFG"};
  // A case ends its session through what prepare sets up, not through a call. With no keys typed,
  // a session of 45 minutes ends by inactivity after 3, while one of a single minute runs out of
  // time first. The start-up error comes from writing no configuration at all.
  const Case cases[] = {
      {"quit", [](Scenario& s) { RemoteCaller(s); s.fakes.CallerTypes("xQ"); }, door,
       "end reason=quit minutes-used=0 exit=0"},
      {"lost carrier", [](Scenario& s) { RemoteCaller(s); s.fakes.lineState.hangUpAtMs = 0; },
       door, "end reason=lost-carrier minutes-used=0 exit=0"},
      {"inactivity", [](Scenario& s) { RemoteCaller(s); }, door,
       "end reason=inactivity minutes-used=3 exit=0"},
      {"time used", [](Scenario& s) { RemoteCaller(s, "JOHN CALLER", "1"); }, door,
       "end reason=time-used minutes-used=1 exit=0"},
      {"sysop's F9",
       [](Scenario& s) {
         RemoteCaller(s);
         s.fakes.terminal.PressExtended(kScanF9);
       },
       door, "end reason=sysop-f9 minutes-used=0 exit=0"},
      {"end signal", [](Scenario& s) { RemoteCaller(s); RaiseEndSignal(); }, door,
       "end reason=end-signal minutes-used=0 exit=0"},
      {"run-time error",
       [](Scenario& s) {
         // The catalogue's name is taken by a directory, so using it as a file fails with EISDIR,
         // which is then both the logged code and the exit code.
         RemoteCaller(s);
         std::filesystem::create_directory(s.directory + "/TARVEX.DAT");
       },
       door, "end reason=run-time-error code=" + std::to_string(EISDIR) + " minutes-used=0 exit=" +
                 std::to_string(EISDIR)},
      {"start-up error", [](Scenario&) {}, door,
       "end reason=start-up-error message=\"ERROR: Unable to open file 'TARVEX.CFG'!\" exit=0"},
  };
  for (const Case& c : cases) {
    Scenario run;
    c.prepare(run);
    run.Run(c.parameters);
    std::vector<std::string> events = LogEvents(run);
    ASSERT_FALSE(events.empty()) << c.what;
    // The exit code is checked as part of this line, so the result of Run is not looked at.
    EXPECT_EQ(events.back(), c.end) << c.what;
    // A session that got through start-up has its start line first.
    EXPECT_EQ(events.front().rfind("start ", 0) == 0, events.size() == 2) << c.what;
    // Needed after the end-signal case, whose signal would otherwise end the sessions that follow.
    ClearEndSignal();
  }
}

TEST(SessionLogTest, ALogThatCannotBeWrittenWarnsOnceAndTheSessionGoesOn) {
  Scenario s;
  RemoteCaller(s);
  // A directory under the log's name makes every attempt to write fail, from the start line on,
  // even for a user who may write anywhere.
  std::filesystem::create_directory(s.directory + "/" + kDoorLogName);
  s.fakes.terminal.display = false;  // headless: the warning goes out at once
  s.fakes.CallerTypes("xQ");
  EXPECT_EQ(s.Run({"TARVEX.CFG"}), 0);
  const std::string& out = s.fakes.terminal.plainOutput;
  const std::string warning = "TARVEX10: cannot write the door log TARVEX.LOG (Is a directory)";
  EXPECT_NE(out.find(warning), std::string::npos) << out;
  // The first and the last place where the warning is found are the same only if it stands there
  // once, although both the start and the end line could not be written.
  EXPECT_EQ(out.find(warning), out.rfind(warning)) << "one warning only";
  EXPECT_NE(s.SentText().find("Quit"), std::string::npos) << "the session went on";
}

// Unlike the headless test, this one leaves the display on, so the warning may reach the plain
// output only after the sysop's screen has been given back.
TEST(SessionLogTest, OnTheSysopsScreenTheWarningWaitsForTheEnd) {
  Scenario s;
  RemoteCaller(s);
  s.fakes.CallerTypes("xQ");
  // The log goes unwritable once the session runs: the first line was written, the end is not.
  s.fakes.lineState.onSend = [&](FakeLineState&) {
    // This runs at every send. Once the directory is there it must do nothing; the first send
    // alone swaps the log for it.
    if (std::filesystem::is_directory(s.directory + "/" + kDoorLogName)) return;
    std::filesystem::remove(s.directory + "/" + kDoorLogName);
    std::filesystem::create_directory(s.directory + "/" + kDoorLogName);
  };
  EXPECT_EQ(s.Run({"TARVEX.CFG"}), 0);
  EXPECT_NE(s.fakes.terminal.plainOutput.find("cannot write the door log"), std::string::npos);
}

TEST(SessionLogTest, TheSysopsCatalogueChangesAreLoggedOneLineEach) {
  Scenario s;
  s.WriteConfig({"GAP", ".", "Test BBS", "Test Sysop", "0", "1000", "DSZ.EXE", "NO"});
  s.WriteFile("DOOR.SYS", DoorSys("JANE SYSOP", "45", "1000"));  // the sysop's menu
  // The placeholder is record 0, which makes GAME.ZIP record 1, OLD.ZIP record 2 and the added
  // file record 3, the numbers the log lines carry.
  FileRecord game;
  game.path = "GAME.ZIP";
  game.name = "GAME.ZIP";
  FileRecord old = game;
  old.path = "OLD.ZIP";
  old.name = "OLD.ZIP";
  s.WriteCatalogue({game, old});
  // A quote in a name must not end the log's value early.
  s.WriteFile("NEW\"S.TXT", "new");
  // Add (no description, saved), edit GAME.ZIP's first line, delete OLD.ZIP, then Quit packs.
  s.fakes.CallerTypes("x" "ANEW\"S.TXT\r" "n" "s" "Egame\r" "fbetter\r" "Q" "Eold\r" "Z" "Q"
                      "Q");
  EXPECT_EQ(s.Run({"TARVEX.CFG"}), 0);
  std::vector<std::string> events = LogEvents(s);
  ASSERT_EQ(events.size(), 6u) << s.ReadFile(kDoorLogName) << s.SentText();
  EXPECT_EQ(events[0].rfind("start caller=\"JANE SYSOP\" level=1000 ", 0), 0u) << events[0];
  // In the log the quote inside the name has a backslash before it; the three backslashes here are
  // one for the log and two for C++.
  EXPECT_EQ(events[1], "catalogue add record=3 file=\"NEW\\\"S.TXT\"");
  EXPECT_EQ(events[2], "catalogue edit record=1 file=\"GAME.ZIP\"");
  EXPECT_EQ(events[3], "catalogue delete record=2 file=\"OLD.ZIP\"");
  // Three records are left after the pack: it drops OLD.ZIP, and the placeholder counts as one.
  EXPECT_EQ(events[4], "catalogue pack records=3 file=\"TARVEX.DAT\"");
  EXPECT_EQ(events[5].rfind("end reason=quit ", 0), 0u) << events[5];
  EXPECT_EQ(s.ReadCatalogue().size(), 3u) << "the placeholder, GAME.ZIP and the new file";
}

TEST(SessionLogTest, TarvexLogNamesAnotherFile) {
  Scenario s;
  RemoteCaller(s);
  s.fakes.CallerTypes("xQ");
  // The file lies in the scenario's directory so that ReadFile can find it by its bare name.
  const std::string elsewhere = s.directory + "/node1.log";
  ::setenv("TARVEX_LOG", elsewhere.c_str(), 1);
  s.Run({"TARVEX.CFG"});
  ::unsetenv("TARVEX_LOG");
  // The log must move to the other file altogether; a copy under the usual name would fail here.
  EXPECT_FALSE(s.FileThere(kDoorLogName));
  EXPECT_NE(s.ReadFile("node1.log").find("end reason=quit"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
