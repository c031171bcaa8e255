// The built TARVEX10 sending files to a caller: the door has a pseudo-terminal as its COM1,
// contrib/ is on its PATH (GSZ.EXE and DSZ.EXE over lrzsz), and the test is the caller on the
// master side: it types the keys and runs lrzsz's receiver for each transfer. The receiver
// talks through a socket that the test relays to the master; a receiver on the master itself
// would flush the door's side of the pty along with its own (a pty has one buffer pair), which
// loses the last acknowledgement of an Xmodem transfer.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "door/title_screen.h"
#include "e2e/catalogue_files.h"
#include "e2e/headless_door.h"
#include "e2e/pty_door.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using e2e::Clock;
using e2e::ReadText;
using e2e::WriteText;

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i < 256 ? i : random() & 0xFF);
  return bytes;
}

using e2e::CatalogueFile;
using e2e::StartReceiver;

class DownloadOnPty : public e2e::PtyDoorTest {
 protected:
  std::string receiveDir;
  std::string transcript;  // everything the door sent while a transfer ran; `received` has the rest

  void SetUp() override {
    PtyDoorTest::SetUp();
    if (HasFatalFailure()) return;
    receiveDir = directory + "/receive";
    fs::create_directories(receiveDir);
    fs::create_directories(directory + "/files");
  }

  void WriteCatalogue(const std::vector<CatalogueFile>& files) {
    e2e::WriteCatalogue(directory, files);
  }

  std::vector<int> Downloads() const { return e2e::DownloadCounts(directory); }

  bool onStdio = false;

  // The door finds GSZ.EXE and DSZ.EXE in contrib/.
  void Start() {
    StartDoor(onStdio, e2e::ContribPath(), doorEnvironment);
  }

  std::vector<std::string> doorEnvironment;  // "NAME=value" entries for the door

  // The door's line is a socket it inherits (fd:5), as a BBS passes a caller's connection
  // without telnet; the test holds the other end where it held the pty's master.
  void LineOnSocket() {
    close(master);
    close(slave);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    master = pair[0];
    slave = pair[1];
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    inheritedLineFd = 5;
  }

  // Plays the caller's side of the transfers: receivers (one argv per transfer, run one after
  // the other in the receive directory) get the door's bytes until the door sends doneText
  // after the transfers. With cancelAfter, the caller gives up once that many bytes came: the
  // receiver ends and the terminal sends the Zmodem cancel (Ctrl-X ten times).
  ::testing::AssertionResult Receive(const std::vector<std::vector<std::string>>& receivers,
                                     const std::string& doneText, std::size_t cancelAfter = 0) {
    std::string pending = received.substr(readFrom);  // the transfer may have begun already
    received.resize(readFrom);
    std::size_t next = 0;
    pid_t receiver = -1;
    int socket = -1;
    std::size_t relayed = 0;
    bool cancelled = false;
    auto lastToReceiver = Clock::now();
    // The caller starts each next receiver a moment after the last one ended; what the door
    // sends meanwhile is the rest of the last transfer, not the next one's.
    auto nextStart = Clock::now();
    auto deadline = Clock::now() + std::chrono::seconds(60);
    auto stopReceiver = [&] {
      if (receiver > 0) {
        kill(receiver, SIGKILL);
        waitpid(receiver, nullptr, 0);
      }
      if (socket >= 0) close(socket);
      receiver = -1;
      socket = -1;
    };
    for (;;) {
      if (transcript.find(doneText) != std::string::npos) break;
      if (Clock::now() > deadline) {
        stopReceiver();
        return ::testing::AssertionFailure() << "transfers did not end; log: "
                                             << ReadText(directory + "/door.log");
      }
      // After a cancel the next receiver waits for the door's verdict on the cancelled file, so
      // that the rest of that transfer does not reach it.
      const std::size_t failure = transcript.find("Download Failure");
      if (receiver < 0 && next < receivers.size() && Clock::now() >= nextStart &&
          (!cancelled || failure != std::string::npos)) {
        if (cancelled) pending = transcript.substr(failure + 16);
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
          return ::testing::AssertionFailure() << "socketpair";
        receiver = StartReceiver(receivers[next++], receiveDir, pair[1]);
        close(pair[1]);
        socket = pair[0];
        if (!pending.empty()) send(socket, pending.data(), pending.size(), MSG_NOSIGNAL);
        lastToReceiver = Clock::now();
        pending.clear();
      }
      pollfd fds[2] = {{master, POLLIN, 0}, {socket, POLLIN, 0}};
      poll(fds, 2, 20);
      char buffer[65536];
      if (fds[0].revents & POLLIN) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
          transcript.append(buffer, std::size_t(got));
          relayed += std::size_t(got);
          if (cancelAfter && !cancelled && relayed > cancelAfter) {
            stopReceiver();
            cancelled = true;
            Send("\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b");
          }
          if (socket >= 0) {
            send(socket, buffer, std::size_t(got), MSG_NOSIGNAL);
            lastToReceiver = Clock::now();
          }
          else if (Clock::now() >= nextStart) pending.append(buffer, std::size_t(got));
        }
      }
      if (socket >= 0 && fds[1].revents) {
        ssize_t got = read(socket, buffer, sizeof buffer);
        if (got > 0) Send(std::string(buffer, std::size_t(got)));
      }
      int status = 0;
      if (receiver > 0 && waitpid(receiver, &status, WNOHANG) == receiver) {
        // Its last words (the final ACK) still belong to the door.
        ssize_t got;
        while ((got = read(socket, buffer, sizeof buffer)) > 0)
          Send(std::string(buffer, std::size_t(got)));
        receiver = -1;
        close(socket);
        socket = -1;
        nextStart = Clock::now() + std::chrono::milliseconds(500);
        // A receiver that waits long after the last byte missed the sender's closing "OO".
        const auto waited = Clock::now() - lastToReceiver;
        if (waited > std::chrono::seconds(2))
          return ::testing::AssertionFailure()
                 << "the receiver ended "
                 << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                 << " ms after the last byte the door sent it";
      }
    }
    stopReceiver();
    // What came after the transfers is the door's screen again.
    const std::size_t at = transcript.find(doneText);
    received += transcript.substr(at);
    return ::testing::AssertionSuccess();
  }

  void ToTheMenu() {
    Start();
    std::string title;
    for (const std::string& text : AnsiTitleTexts()) title += text;
    // A UTF-8 caller gets the title's CP437 translated.
    ASSERT_TRUE(Expect(doorEnvironment.empty() ? title : "Press Any Key", 10000));
    Send("x");
    ASSERT_TRUE(Expect("Quit To BBS"));
  }

  // From the title to the list page with rows 1 and 2 marked, and on to the protocol menu.
  void MarkTwoFiles() { MarkFiles("12"); }

  void MarkFiles(const std::string& rows) {
    ToTheMenu();
    if (HasFatalFailure()) return;
    Send("V");
    ASSERT_TRUE(Expect("ontinue "));
    MarkOnThePage(rows);
  }

  // At the list page: marks the rows and goes on to the protocol menu.
  void MarkOnThePage(const std::string& rows) {
    for (char row : rows) {
      Send("M");
      ASSERT_TRUE(Expect("File Number : "));
      Send(std::string(1, row));
      ASSERT_TRUE(Expect(std::string("Mark file ") + row));
      ASSERT_TRUE(Expect("ontinue "));
    }
    Send("D");
    ASSERT_TRUE(Expect("Select Protocol :"));
  }

  // The results of the door log's download lines, in order.
  std::vector<std::string> LoggedResults() const {
    std::vector<std::string> results;
    std::istringstream log(ReadText(directory + "/TARVEX.LOG"));
    for (std::string line; std::getline(log, line);) {
      if (line.find(" download ") == std::string::npos) continue;
      const std::size_t at = line.find(" result=");
      results.push_back(line.substr(at + 8, line.find(' ', at + 8) - at - 8));
    }
    return results;
  }

  // FILES.DL is deleted after the transfers. A receiver that misses the sender's "OO" repeats
  // its closing frame (hex digits with a "d", then CR) into the door's prompt, late and under
  // load; were it taken as keys, D would open the download prompt and leave a FILES.DL.
  // The marked list is written in the session's own work folder (TVWORK.xxxxxx).
  bool MarkedListGone() const {
    for (const auto& entry : fs::recursive_directory_iterator(directory))
      if (entry.path().filename() == "FILES.DL") return false;
    return true;
  }

  void QuitFromList() {
    Send("S");
    ASSERT_TRUE(Expect("Quit To BBS"));
    Send("Q");
    EXPECT_EQ(ExitCode(5000), 0);
  }
};

struct ProtocolCase {
  char key;
  const char* announcement;
  // The receiver for each file: Zmodem and Ymodem name the file themselves, Xmodem is told.
  std::vector<std::vector<std::string>> receivers;
};

void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << c.announcement; }

class DownloadEachProtocol : public DownloadOnPty,
                             public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(DownloadEachProtocol, TwoMarkedFilesArriveIntactAndAreCounted) {
  const ProtocolCase& c = GetParam();
  // Xmodem pads the last block to 128 bytes: its files fill whole blocks.
  const std::vector<CatalogueFile> files = {
      {"ONE.BIN", Noise(c.key == 'X' ? 128 * 80 : 12345, 1)},
      {"TWO.BIN", Noise(c.key == 'X' ? 128 * 300 : 54321, 2)},
      {"THREE.BIN", Noise(100, 3)},
  };
  WriteCatalogue(files);
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send(std::string(1, c.key));
  ASSERT_TRUE(Expect(c.announcement));
  if (c.key != 'Z') {
    ASSERT_TRUE(Expect("download now"));
  }
  ASSERT_TRUE(Receive(c.receivers, "ontinue "));
  EXPECT_EQ(transcript.find("Download Failure"), std::string::npos);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(ReadText(receiveDir + "/" + files[i].name) == files[i].content)
        << files[i].name << " did not arrive intact";
  }
  EXPECT_FALSE(fs::exists(receiveDir + "/THREE.BIN"));
  EXPECT_EQ(Downloads(), (std::vector<int>{1, 1, 0}));
  EXPECT_TRUE(MarkedListGone());
  QuitFromList();
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, DownloadEachProtocol,
    ::testing::Values(ProtocolCase{'Z', "Zmodem", {{"rz", "-y"}, {"rz", "-y"}}},
                      ProtocolCase{'X', "Xmodem", {{"rx", "ONE.BIN"}, {"rx", "TWO.BIN"}}},
                      ProtocolCase{'Y', "Ymodem", {{"rb", "-y"}, {"rb", "-y"}}}),
    [](const ::testing::TestParamInfo<ProtocolCase>& info) {
      return std::string(info.param.announcement);
    });

TEST_F(DownloadOnPty, AUtf8CallersFilesArriveUntranslated) {
  // Every byte value, in the files and in the protocol: the transfer program writes the line
  // itself, past the door's UTF-8 translation.
  const std::vector<CatalogueFile> files = {{"ONE.BIN", Noise(20000, 9)},
                                            {"TWO.BIN", Noise(7000, 10)}};
  WriteCatalogue(files);
  doorEnvironment = {"TARVEX_CHARSET=utf8"};
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(Receive({{"rz", "-y"}, {"rz", "-y"}}, "ontinue "));
  for (const CatalogueFile& file : files)
    EXPECT_TRUE(ReadText(receiveDir + "/" + file.name) == file.content) << file.name;
  EXPECT_EQ(Downloads(), (std::vector<int>{1, 1}));
  QuitFromList();
}

TEST_F(DownloadOnPty, ATransferTheCallerCancelsShowsDownloadFailureAndCountsNothing) {
  WriteCatalogue({{"BIG.BIN", Noise(4000000, 4)}, {"SMALL.BIN", Noise(500, 5)}});
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(Receive({{"rz", "-y"}, {"rz", "-y"}}, "ontinue ", 30000));
  EXPECT_NE(transcript.find("Download Failure"), std::string::npos);
  EXPECT_NE(ReadText(receiveDir + "/BIG.BIN").size(), 4000000u);
  // The next file goes on as usual.
  EXPECT_EQ(ReadText(receiveDir + "/SMALL.BIN"), Noise(500, 5));
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(MarkedListGone());
  QuitFromList();
}

// A BBS that ignores SIGCHLD passes that on to the door. The door still learns how each
// transfer ended: the cancelled one fails, the good one counts.
TEST_F(DownloadOnPty, WithChildSignalsIgnoredByTheBbsAFailedTransferStillFailsAndAGoodOneCounts) {
  parentIgnoresChildren = true;
  WriteCatalogue({{"BIG.BIN", Noise(4000000, 4)}, {"SMALL.BIN", Noise(500, 5)}});
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(Receive({{"rz", "-y"}, {"rz", "-y"}}, "ontinue ", 30000));
  EXPECT_NE(transcript.find("Download Failure"), std::string::npos);
  EXPECT_EQ(ReadText(receiveDir + "/SMALL.BIN"), Noise(500, 5));
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 1}));
  QuitFromList();
}

// A native door: the BBS starts it on the caller's pty, which is its controlling terminal and
// its stdio line. sz sets that terminal up; it can only do so in the terminal's foreground.
TEST_F(DownloadOnPty, ZmodemWorksOnALineThatIsTheDoorsControllingTerminal) {
  onStdio = true;
  lineIsControllingTerminal = true;
  const std::vector<CatalogueFile> files = {{"ONE.BIN", Noise(12345, 9)}, {"TWO.BIN", Noise(999, 10)}};
  WriteCatalogue(files);
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(Receive({{"rz", "-y"}, {"rz", "-y"}}, "ontinue "));
  EXPECT_EQ(transcript.find("Download Failure"), std::string::npos);
  EXPECT_EQ(ReadText(receiveDir + "/ONE.BIN"), files[0].content);
  EXPECT_EQ(Downloads(), (std::vector<int>{1, 1}));
  QuitFromList();
}

enum class CutOff { EndSignal, HangUp };
void PrintTo(CutOff cut, std::ostream* out) { *out << (cut == CutOff::EndSignal ? "EndSignal" : "HangUp"); }

class TransferCutOff : public DownloadOnPty, public ::testing::WithParamInterface<CutOff> {};

// sz waits for a receiver that never answers. The BBS's SIGTERM, or the caller hanging up, must
// end the door within its five seconds, through the normal end, with nothing of it left running.
TEST_P(TransferCutOff, ZmodemToASilentReceiverEndsTheDoorWithinThreeSeconds) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  WriteCatalogue({{"BIG.BIN", Noise(100000, 7)}, {"SMALL.BIN", Noise(500, 8)}});
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(Expect("rz\r**\x18" "B00", 10000)) << "sz did not start";
  const auto cut = Clock::now();
  if (GetParam() == CutOff::EndSignal) {
    kill(pid, SIGTERM);
  } else {
    close(master);
    master = -1;
  }
  EXPECT_EQ(ExitCode(3000), 0);
  EXPECT_LT(Clock::now() - cut, std::chrono::milliseconds(3000));
  EXPECT_EQ(Downloads(), (std::vector<int>{0, 0}));
  // What the door opened of the line it gave back as it found it (HUPCL off, so DTR stays up).
  termios want = before;
  want.c_cflag &= ~tcflag_t(HUPCL);
  if (GetParam() == CutOff::EndSignal) EXPECT_TRUE(e2e::SettingsAre(slave, want));
  // Orphans of the door would be reparented to this test; give a killed one a moment to go.
  std::vector<pid_t> left;
  for (int i = 0; i < 100 && !(left = e2e::ChildrenOfTheTest()).empty(); ++i) usleep(20000);
  EXPECT_TRUE(left.empty()) << left.size() << " processes of the door still run";
}

INSTANTIATE_TEST_SUITE_P(Download, TransferCutOff,
                         ::testing::Values(CutOff::EndSignal, CutOff::HangUp),
                         [](const ::testing::TestParamInfo<CutOff>& info) {
                           return std::string(info.param == CutOff::EndSignal ? "EndSignal"
                                                                              : "HangUp");
                         });

TEST_F(DownloadOnPty, AReceiversLateClosingFramesAreNoKeysAtThePromptThatFollows) {
  WriteCatalogue({{"ONE.BIN", Noise(2000, 7)}, {"TWO.BIN", Noise(3000, 8)}});
  MarkTwoFiles();
  if (HasFatalFailure()) return;
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(Receive({{"rz", "-y"}, {"rz", "-y"}}, "ontinue "));
  ASSERT_TRUE(Expect("ontinue "));
  // Long after the door's quiet time, the receiver repeats its closing frame (ZFIN) twice.
  const std::string zfin = std::string("**\x18" "B0800000000022d\r\x8a\x11");
  ReadFor(1500);
  Send(zfin);
  ReadFor(300);
  Send(zfin);
  ReadFor(500);
  EXPECT_EQ(received.find(" File # ", readFrom), std::string::npos);
  EXPECT_EQ(received.find("Download Files", readFrom), std::string::npos);
  EXPECT_FALSE(fs::exists(directory + "/FILES.DL"));
  QuitFromList();
}

TEST_F(DownloadOnPty, TheAllFilesListArrivesThroughTheConfiguredProgram) {
  WriteCatalogue({{"A.ZIP", Noise(1234, 6)}});
  ToTheMenu();
  if (HasFatalFailure()) return;
  Send("F");
  ASSERT_TRUE(Expect("Protocol "));
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(Receive({{"rz", "-y"}}, "Quit To BBS"));
  EXPECT_EQ(ReadText(receiveDir + "/TARVEX.TXT"),
            "File Name        Size          Date \r\n"
            "\r\n"
            "A.ZIP           1,234      03/07/94 The file A.ZIP\r\n");
  EXPECT_FALSE(fs::exists(directory + "/TARVEX.TXT"));
  EXPECT_EQ(Downloads(), (std::vector<int>{0}));
  Send("Q");
  EXPECT_EQ(ExitCode(5000), 0);
}

// TARVEX_BATCH=1 on a socket line: one receiver run takes every marked file, and each is counted
// by what GSZ.EXE reports of it.
struct BatchCase {
  const char* name;
  char key;
  std::vector<std::string> receiver;
  bool secondAlreadyThere;  // the receiver has the second file and skips it (rz -p)
  bool secondGone;          // the second file left the disk after it was marked
  std::vector<int> downloads;
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class BatchDownload : public DownloadOnPty, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchDownload, OneReceiverRunTakesTheMarkedFilesAndEachIsCountedByItsReport) {
  const BatchCase& c = GetParam();
  LineOnSocket();
  if (HasFatalFailure()) return;
  doorEnvironment = {"TARVEX_BATCH=1"};
  const std::vector<CatalogueFile> files = {
      {"ONE.BIN", Noise(23456, 1)}, {"TWO.BIN", Noise(54321, 2)}, {"THREE.BIN", Noise(777, 3)}};
  WriteCatalogue(files);
  if (c.secondAlreadyThere) WriteText(receiveDir + "/TWO.BIN", "already here");
  MarkFiles("123");
  if (HasFatalFailure()) return;
  if (c.secondGone) fs::remove(directory + "/files/TWO.BIN");
  Send(std::string(1, c.key));
  if (c.key == 'Y') {
    ASSERT_TRUE(Expect("download now"));
  }
  ASSERT_TRUE(Receive({c.receiver}, "ontinue "));
  const bool allSent = c.downloads == std::vector<int>{1, 1, 1};
  const std::size_t failure = transcript.find("Download Failure");
  EXPECT_EQ(failure != std::string::npos, !allSent);
  if (failure != std::string::npos)
    EXPECT_EQ(transcript.find("Download Failure", failure + 1), std::string::npos) << "shown twice";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (c.downloads[i] == 0) continue;
    EXPECT_TRUE(ReadText(receiveDir + "/" + files[i].name) == files[i].content)
        << files[i].name << " did not arrive intact";
  }
  if (c.secondAlreadyThere) EXPECT_EQ(ReadText(receiveDir + "/TWO.BIN"), "already here");
  if (c.secondGone) EXPECT_FALSE(fs::exists(receiveDir + "/TWO.BIN"));
  EXPECT_EQ(Downloads(), c.downloads);
  std::vector<std::string> results;
  for (int count : c.downloads) results.push_back(count ? "ok" : "failed");
  EXPECT_EQ(LoggedResults(), results);
  EXPECT_TRUE(MarkedListGone());
  QuitFromList();
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchDownload,
    ::testing::Values(
        BatchCase{"ThreeFilesByZmodem", 'Z', {"rz", "-y"}, false, false, {1, 1, 1}},
        BatchCase{"TheReceiverSkipsTheSecond", 'Z', {"rz", "-p"}, true, false, {1, 0, 1}},
        BatchCase{"ThreeFilesByYmodem", 'Y', {"rb", "-y"}, false, false, {1, 1, 1}},
        BatchCase{"TheSecondIsNoLongerOnTheDisk", 'Z', {"rz", "-y"}, false, true, {1, 0, 1}}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

// A Zmodem download cut off part way: on the next try the caller's receiver asks for crash
// recovery and gets only the rest; the file is counted once, by the transfer that completed it.
TEST_F(DownloadOnPty, ACutOffZmodemDownloadResumesWithTheRestAndCountsOnce) {
  const std::string big = Noise(4000000, 12);
  WriteCatalogue({{"BIG.BIN", big}});
  MarkFiles("1");
  if (HasFatalFailure()) return;
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  ASSERT_TRUE(Receive({{"rz", "-y"}}, "ontinue ", 1500000));
  EXPECT_NE(transcript.find("Download Failure"), std::string::npos);
  const std::size_t partial = ReadText(receiveDir + "/BIG.BIN").size();
  ASSERT_GT(partial, 100000u);
  ASSERT_LT(partial, big.size());
  EXPECT_EQ(Downloads(), (std::vector<int>{0}));
  ASSERT_TRUE(Expect("ontinue "));

  MarkOnThePage("1");
  if (HasFatalFailure()) return;
  Send("Z");
  ASSERT_TRUE(Expect("Zmodem"));
  transcript.clear();
  ASSERT_TRUE(Receive({{"rz", "--resume"}}, "ontinue "));
  EXPECT_EQ(transcript.find("Download Failure"), std::string::npos);
  EXPECT_TRUE(ReadText(receiveDir + "/BIG.BIN") == big) << "the resumed file differs";
  EXPECT_LT(transcript.size(), big.size() - partial + 100000)
      << "more than the rest was sent";
  EXPECT_EQ(Downloads(), (std::vector<int>{1}));
  EXPECT_EQ(LoggedResults(), (std::vector<std::string>{"failed", "ok"}));
  QuitFromList();
}

}  // namespace
}  // namespace tarvex
