// DownloadMarkedFiles: FILES.DL, the protocol menu, one "GSZ.EXE" run per file with the
// protocol's command (or one for all with TARVEX_BATCH=1, counted by the program's DSZLOG), the
// download counts, failures and the status line.
#include "browse/download.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "browse/transfer_report.h"
#include "browse/work_place.h"

#include "browse/browse_fixture.h"
#include "console/output.h"
#include "doorkit/keywait.h"
#include "doorkit/serial.h"
#include "doorkit/statusline.h"
#include "harness/kit_ground.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

// A cell of the status rows that only a full redraw blanks: the transfer program "writes" it,
// and the next run sees whether the door redrew the status line meanwhile.
constexpr int kMarkColumn = 80;
constexpr int kMarkRow = 25;

class DownloadTest : public BrowseFixture {
 protected:
  std::vector<std::string> listDuringRuns;  // FILES.DL as each run found it
  std::vector<bool> redrawnBeforeRun;       // the status line was redrawn since the last run

  std::string savedPath;

  // Only the test directory's transfer program counts, whatever the machine has on PATH.
  void SetUp() override {
    BrowseFixture::SetUp();
    if (const char* path = std::getenv("PATH")) savedPath = path;
    setenv("PATH", "/nonexistent", 1);
    scenario.WriteFile("GSZ.EXE", "#!/bin/sh\n");
    scenario.WriteCatalogue(TestFiles(5));
    scenario.fakes.process.onRun = [this](const RecordedRun&) {
      listDuringRuns.push_back(scenario.FileThere(scenario.WorkFile("FILES.DL")) ? scenario.ReadFile(scenario.WorkFile("FILES.DL"))
                                                              : "<none>");
      if (listDuringRuns.size() > 1)
        redrawnBeforeRun.push_back(ScreenCell(kMarkColumn, kMarkRow).character != 'Q');
      ScreenSetCell(kMarkColumn, kMarkRow, Cell{'Q', 0x70});
    };
  }

  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("TARVEX_BATCH");
    unsetenv("DSZLOG");
  }

  void Mark(std::initializer_list<int> files) {
    for (int n : files) MarkList.paths[n - 1] = TestFile(n).path;
  }
  static std::vector<std::string> Command(std::vector<std::string> words, int file) {
    words.push_back(TestFile(file).path);
    return words;
  }
  std::vector<std::vector<std::string>> Arguments() const {
    std::vector<std::vector<std::string>> all;
    for (const RecordedRun& run : scenario.fakes.process.runs) {
      EXPECT_EQ(run.program, "GSZ.EXE");
      all.push_back(run.arguments);
    }
    return all;
  }
  std::vector<int> Downloads() const {
    std::vector<int> counts;
    for (const FileRecord& record : scenario.ReadCatalogue()) counts.push_back(record.downloads);
    return counts;
  }
  bool RedrawnAfterLastRun() const {
    return ScreenCell(kMarkColumn, kMarkRow).character != 'Q';
  }
};

const std::string kMenu =
    "\f\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "[A]bort Download\r\n[X]modem\r\n[Y]modem\r\n[Z]modem\r\nSelect Protocol :";
const std::string kReady = "Ready to send file start your ";

TEST_F(DownloadTest, ZmodemSendsEachMarkedFileInSlotOrderAndCountsIt) {
  MarkList.paths[0] = TestFile(4).path;
  MarkList.paths[1] = TestFile(1).path;
  MarkList.paths[3] = TestFile(2).path;
  Counters.markCount = 3;
  Keys("qz");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_EQ(Arguments(),
            (std::vector<std::vector<std::string>>{
                Command({"sz"}, 4), Command({"sz"}, 1), Command({"sz"}, 2)}));
  const std::string list = TestFile(4).path + "\r\n" + TestFile(1).path + "\r\n" +
                           TestFile(2).path + "\r\n";
  EXPECT_EQ(listDuringRuns, std::vector<std::string>(3, list));
  EXPECT_EQ(Sent(), kMenu + "Zmodem\r\n");
  EXPECT_EQ(redrawnBeforeRun, (std::vector<bool>{false, false}));
  EXPECT_TRUE(RedrawnAfterLastRun());
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 1, 1, 0, 1, 0}));
  EXPECT_FALSE(AnyMarked());
  EXPECT_EQ(Counters.markCount, 0);
  EXPECT_FALSE(scenario.FileThere(scenario.WorkFile("FILES.DL")));
}

TEST_F(DownloadTest, XmodemAndYmodemShowTheReadyLineAndTheirCommands) {
  struct Case {
    char key;
    const char* announcement;
    std::vector<std::string> command;
    std::vector<bool> redrawnBeforeRun;
  };
  const Case cases[] = {
      {'x', "Xmodem", {"ha", "both", "sx"}, {false}},
      {'Y', "Ymodem", {"ha", "both", "sb"}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announcement);
    scenario.fakes.process.runs.clear();
    ForgetSent(scenario.fakes);
    listDuringRuns.clear();
    redrawnBeforeRun.clear();
    Mark({1, 3});
    Keys(std::string(1, c.key));
    ASSERT_EQ(Run(DownloadMarkedFiles), -1);
    EXPECT_EQ(Arguments(), (std::vector<std::vector<std::string>>{Command(c.command, 1),
                                                                   Command(c.command, 3)}));
    EXPECT_EQ(Sent(), kMenu + c.announcement + "\r\n" + kReady + std::string(1, c.announcement[0]) +
                          "modem download now!\r\n");
    EXPECT_EQ(redrawnBeforeRun, c.redrawnBeforeRun);
    EXPECT_TRUE(RedrawnAfterLastRun());
    EXPECT_FALSE(AnyMarked());
    EXPECT_FALSE(scenario.FileThere(scenario.WorkFile("FILES.DL")));
  }
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 2, 0, 2, 0, 0}));
}

TEST_F(DownloadTest, AFailedTransferShowsDownloadFailureAndCountsNothing) {
  Mark({1, 2, 3});
  scenario.fakes.process.results = {{0, 0}, {0, 1}, {0, 2}};
  Keys("Z");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_EQ(scenario.fakes.process.runs.size(), 3u);
  // Only code 1 means failure; a program's other codes are its own.
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(Sent(), kMenu + "Zmodem\r\nDownload Failure");
  EXPECT_FALSE(AnyMarked());
  EXPECT_FALSE(scenario.FileThere(scenario.WorkFile("FILES.DL")));
}

TEST_F(DownloadTest, ATransferProgramKilledBeforeItReportedCountsNothing) {
  Mark({1, 2});
  // High byte 1: the program was stopped by a signal and gave no code of its own.
  scenario.fakes.process.results = {{0, 0x100}, {0, 0}};
  Keys("Z");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Sent(), kMenu + "Zmodem\r\nDownload Failure");
}

TEST_F(DownloadTest, ADamagedRecordNumberDoesNotSendTheCountOverAnotherRecord) {
  scenario.WriteCatalogue(TestFiles(3));
  // Record 3 (file 2) claims position 1, where file 1 stands.
  std::vector<FileRecord> stored = scenario.ReadCatalogue();
  stored[2].recordNumber = 1;
  std::string bytes;
  for (const FileRecord& record : stored) {
    RecordBytes encoded = EncodeRecord(record);
    bytes.append(encoded.begin(), encoded.end());
  }
  scenario.WriteFile("TARVEX.DAT", bytes);
  MarkList.paths[0] = TestFile(2).path;
  Keys("Z");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  const std::vector<FileRecord> after = scenario.ReadCatalogue();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[1].path, TestFile(1).path);
  EXPECT_EQ(after[1].downloads, stored[1].downloads);
  EXPECT_EQ(after[2].path, TestFile(2).path);
  EXPECT_EQ(after[2].downloads, stored[2].downloads + 1);
}

TEST_F(DownloadTest, WhatTheCallersTransferProgramSendsAfterTheTransfersIsNotTakenAsKeys) {
  Mark({1});
  // The receiver's closing frame, with a "d" in its check sum, arrives just after the program
  // has ended; a caller's key a while after the transfer is kept.
  scenario.fakes.process.onRun = [this](const RecordedRun&) {
    scenario.fakes.CallerTypes("**\x18" "B0800000000022d\r\n", scenario.fakes.clock.nowMs + 100);
    scenario.fakes.CallerTypes("\x13", scenario.fakes.clock.nowMs + 200);
    scenario.fakes.CallerTypes("S", scenario.fakes.clock.nowMs + 10000);
  };
  Keys("Z");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_FALSE(ComByteReady());
  EXPECT_EQ(DoorReadKey(), 'S');
  // The XOFF among the frames does not hold the door's output back.
  const std::size_t sent = Sent().size();
  Print("x");
  EXPECT_EQ(Sent().size(), sent + 1);
}

TEST_F(DownloadTest, NoTransferProgramFailsEveryFileAndStillEmptiesTheList) {
  std::remove("GSZ.EXE");
  Mark({2, 5});
  Keys("Y");
  const std::int64_t before = scenario.fakes.clock.nowMs;
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_TRUE(scenario.fakes.process.runs.empty());
  EXPECT_EQ(Sent(), kMenu + "Ymodem\r\n" + kReady + "Ymodem download now!\r\n" +
                        "Download FailureDownload Failure");
  EXPECT_GE(scenario.fakes.clock.nowMs - before, 250 + 2 * 500);
  EXPECT_EQ(Downloads(), std::vector<int>(6, 0));
  EXPECT_FALSE(AnyMarked());
  EXPECT_FALSE(scenario.FileThere(scenario.WorkFile("FILES.DL")));
}

TEST_F(DownloadTest, AbortEmptiesTheListAndLeavesFilesDlOnDisk) {
  Mark({1, 5});
  Counters.markCount = 2;
  Keys("a");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_TRUE(scenario.fakes.process.runs.empty());
  EXPECT_EQ(Sent(), kMenu + "Abort");
  EXPECT_FALSE(AnyMarked());
  EXPECT_EQ(Counters.markCount, 0);
  EXPECT_EQ(scenario.ReadFile(scenario.WorkFile("FILES.DL")), TestFile(1).path + "\r\n" + TestFile(5).path + "\r\n");
  EXPECT_EQ(Downloads(), std::vector<int>(6, 0));
}

TEST_F(DownloadTest, AnEmptyListShowsNothingAndLeavesAnEmptyFilesDl) {
  Counters.markCount = 3;
  Keys("Z");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_TRUE(scenario.fakes.process.runs.empty());
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(scenario.ReadFile(scenario.WorkFile("FILES.DL")), "");
  EXPECT_EQ(Counters.markCount, 3);
}

TEST_F(DownloadTest, OtherKeysAreIgnoredAtTheProtocolMenu) {
  Mark({1});
  Keys("q1\rz");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_EQ(Sent(), kMenu + "Zmodem\r\n");
  EXPECT_EQ(scenario.fakes.process.runs.size(), 1u);
}

TEST_F(DownloadTest, EveryRecordWithThePathIsCountedAndUnknownPathsNowhere) {
  std::vector<FileRecord> files = TestFiles(3);
  files.push_back(TestFile(2));  // the same file catalogued twice
  files[0].downloads = 41;
  scenario.WriteCatalogue(files);
  MarkList.paths[0] = TestFile(1).path;
  MarkList.paths[7] = TestFile(2).path;
  MarkList.paths[19] = "/files/GONE.ZIP";
  Keys("Z");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_EQ(scenario.fakes.process.runs.size(), 3u);
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 42, 1, 0, 1}));
  const std::vector<FileRecord> after = scenario.ReadCatalogue();
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].recordNumber, int(i));
}

TEST_F(DownloadTest, ACountAtItsLargestStaysThere) {
  std::vector<FileRecord> files = TestFiles(2);
  for (FileRecord& file : files)
    if (file.path == TestFile(1).path) file.downloads = 2147483646;
  scenario.WriteCatalogue(files);
  MarkList.paths[0] = TestFile(1).path;
  MarkList.paths[1] = TestFile(1).path;
  Keys("Z");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 2147483647, 0}));
}

TEST_F(DownloadTest, TheMenuAndTheFailureShowInTheirColours) {
  DoorSession.graphics = true;
  Mark({1});
  scenario.fakes.process.results = {{0, 1}};
  Keys("X");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  auto rowOf = [](const std::string& text) {
    for (int row = 1; row <= 23; ++row)
      if (ScreenRowText(row).find(text) != std::string::npos) return row;
    return 0;
  };
  const int menuRow = rowOf("[X]modem");
  ASSERT_GT(menuRow, 0);
  EXPECT_EQ(ScreenRowAttributes(menuRow).substr(0, 8), "\x0f\x0e\x0f\x03\x03\x03\x03\x03");
  const int failureRow = rowOf("Download Failure");
  ASSERT_GT(failureRow, 0);
  const std::size_t at = ScreenRowText(failureRow).find("Download Failure");
  EXPECT_EQ(ScreenRowAttributes(failureRow).substr(at, 16), std::string(16, '\x04'));
  const int readyRow = rowOf(kReady);
  ASSERT_GT(readyRow, 0);
  EXPECT_EQ(ScreenRowAttributes(readyRow).substr(0, 50),
            std::string(30, '\x03') + "\x0e" + std::string(6, '\x0f') + std::string(12, '\x03') +
                "\x04");
}

// With TARVEX_BATCH=1 the fake program acts as GSZ.EXE would: it writes the text given (when
// not none) to the DSZLOG it was told of.
class BatchDownloadTest : public DownloadTest {
 protected:
  std::optional<std::string> logText;
  std::vector<std::string> logNamed;  // DSZLOG as each run found it

  void SetUp() override {
    DownloadTest::SetUp();
    setenv("TARVEX_BATCH", "1", 1);
    scenario.fakes.process.onRun = [this](const RecordedRun&) {
      const char* log = std::getenv("DSZLOG");
      logNamed.push_back(log ? log : "<none>");
      if (log && logText) std::ofstream(log, std::ios::binary) << *logText;
      ScreenSetCell(kMarkColumn, kMarkRow, Cell{'Q', 0x70});
    };
  }

  static std::string Line(char code, int file) {
    return std::string(1, code) + "  46532 38400 bps 3200 cps   0 errors     0 1024 " +
           TestFile(file).path + " -1\r\n";
  }
};

TEST_F(BatchDownloadTest, YmodemAndZmodemSendAllFilesInOneRunXmodemOnePerFile) {
  struct Case {
    const char* setting;
    char key;
    std::vector<std::vector<std::string>> arguments;
  };
  const std::vector<std::string> batch = {TestFile(4).path, TestFile(1).path, TestFile(2).path};
  auto with = [&](std::vector<std::string> words) {
    words.insert(words.end(), batch.begin(), batch.end());
    return words;
  };
  const Case cases[] = {
      {"1", 'Z', {with({"sz"})}},
      {"1", 'Y', {with({"ha", "both", "sb"})}},
      {"1", 'X', {Command({"ha", "both", "sx"}, 4), Command({"ha", "both", "sx"}, 1),
                  Command({"ha", "both", "sx"}, 2)}},
      {"0", 'Z', {Command({"sz"}, 4), Command({"sz"}, 1), Command({"sz"}, 2)}},
      {"yes", 'Y', {Command({"ha", "both", "sb"}, 4), Command({"ha", "both", "sb"}, 1),
                    Command({"ha", "both", "sb"}, 2)}},
  };
  logText = Line('Z', 4) + Line('Y', 1) + Line('X', 2);
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TARVEX_BATCH=") + c.setting + " " + c.key);
    setenv("TARVEX_BATCH", c.setting, 1);
    scenario.fakes.process.runs.clear();
    logNamed.clear();
    MarkList.paths[0] = TestFile(4).path;
    MarkList.paths[2] = TestFile(1).path;
    MarkList.paths[9] = TestFile(2).path;
    Keys(std::string(1, c.key));
    ASSERT_EQ(Run(DownloadMarkedFiles), -1);
    EXPECT_EQ(Arguments(), c.arguments);
    // Every run is told to report in the session's work place, whether or not it is read.
    EXPECT_EQ(logNamed, std::vector<std::string>(c.arguments.size(),
                                                 scenario.directory + "/" +
                                                     scenario.WorkFile("DSZLOG.TXT")));
    EXPECT_TRUE(RedrawnAfterLastRun());
    ++round;
    EXPECT_EQ(Downloads(), (std::vector<int>{0, round, round, 0, round, 0}));
    EXPECT_FALSE(AnyMarked());
  }
  EXPECT_NE(Sent().find("Ymodem download now!"), std::string::npos);
  EXPECT_EQ(Sent().find("Download Failure"), std::string::npos);
}

TEST_F(BatchDownloadTest, EachFileIsCountedByItsLineInTheProgramsLog) {
  struct Case {
    const char* name;
    std::optional<std::string> log;  // none: the program writes no log
    int exitCode;
    std::vector<int> downloads;  // files 1, 2, 3
  };
  const Case cases[] = {
      {"every file sent", Line('Z', 1) + Line('Z', 2) + Line('Z', 3), 1, {1, 1, 1}},
      {"the second failed", Line('Z', 1) + Line('E', 2) + Line('Z', 3), 0, {1, 0, 1}},
      {"the second lost", Line('Z', 1) + Line('L', 2) + Line('Z', 3), 0, {1, 0, 1}},
      {"the second not named", Line('Z', 3) + Line('Z', 1), 0, {1, 0, 1}},
      {"a failure then a resend that went through", Line('E', 2) + Line('Z', 2), 1, {0, 1, 0}},
      {"an empty log", "", 0, {0, 0, 0}},
      {"lines for other files and no lines at all",
       "Z 1 /etc/passwd -1\nZ 1 " + TestFile(1).path + "x -1\n\x1b[2J\n" +
           std::string(600, 'Z') + "\n" + Line('Z', 3),
       0, {0, 0, 1}},
      {"no log, exit 0", std::nullopt, 0, {1, 1, 1}},
      {"no log, exit 1", std::nullopt, 1, {0, 0, 0}},
      {"no log, killed", std::nullopt, 0x100, {0, 0, 0}},
  };
  std::vector<int> total(3, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetSent(scenario.fakes);
    logText = c.log;
    scenario.fakes.process.results = {{0, c.exitCode}};
    scenario.fakes.process.runs.clear();
    Mark({1, 2, 3});
    Keys("Z");
    ASSERT_EQ(Run(DownloadMarkedFiles), -1);
    EXPECT_EQ(scenario.fakes.process.runs.size(), 1u);
    for (int i = 0; i < 3; ++i) total[i] += c.downloads[i];
    EXPECT_EQ(Downloads(), (std::vector<int>{0, total[0], total[1], total[2], 0, 0}));
    const bool anyFailed = c.downloads != std::vector<int>{1, 1, 1};
    EXPECT_EQ(Sent(), kMenu + "Zmodem\r\n" + (anyFailed ? "Download Failure" : ""));
    EXPECT_FALSE(AnyMarked());
  }
}

TEST_F(BatchDownloadTest, ALogOfAnEarlierRunIsNotReadForTheNextOne) {
  logText = Line('Z', 1);
  Mark({1});
  Keys("Z");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  // This program writes no log: its exit code 1 decides, not the old log's line.
  logText = std::nullopt;
  scenario.fakes.process.results = {{0, 1}};
  Mark({1});
  Keys("Z");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 1, 0, 0, 0, 0}));
}

TEST_F(BatchDownloadTest, ALogThatIsNoRegularFileIsNoLogAndALongOneIsReadInPart) {
  // A FIFO would hold the door in its open.
  const std::string fifo = WorkFilePath("DSZLOG.TXT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadTransferLog(fifo), std::nullopt);
  std::remove(fifo.c_str());
  EXPECT_EQ(ReadTransferLog(fifo), std::nullopt);
  std::ofstream(fifo, std::ios::binary) << std::string(1 << 20, 'x');
  const std::optional<std::string> text = ReadTransferLog(fifo);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 64u * 1024);
}

TEST_F(BatchDownloadTest, ABbssOwnDszlogNeverReachesTheDoorsPrograms) {
  setenv("DSZLOG", "/bbs/DSZLOG.TXT", 1);
  unsetenv("TARVEX_BATCH");
  Mark({1});
  Keys("Z");
  ASSERT_EQ(Run(DownloadMarkedFiles), -1);
  ASSERT_EQ(logNamed.size(), 1u);
  EXPECT_NE(logNamed[0], "/bbs/DSZLOG.TXT");
  // Programs that report no transfer of marked files get none at all.
  RunProgram("GSZ.EXE", " sz x");
  EXPECT_EQ(logNamed.back(), "<none>");
}

}  // namespace
}  // namespace tarvex
