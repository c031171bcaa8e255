// The caller hanging up at every kind of wait of the built TARVEX10, on a pty line and on a
// socket line: the door ends with code 0 well within the BBS's patience, the catalogue is as it
// was, no process of the door is left (the test is their subreaper), no work file stays in the
// door directory and the sysop's terminal has its settings back. The door's standard input and
// output are the sysop's terminal (a pty of 80 x 25, TERM=xterm), so that the sysop's keys reach
// the chat and the shell. A CTS wait cannot be made on a pty or a socket; the door's wait for
// CTS with the carrier going is shown in-process on the fake line (tests/door/cts_hang_up_test.cpp).
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/file_record.h"
#include "e2e/headless_door.h"
#include "e2e/pty_door.h"

namespace tarvex {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

const std::string kF10 = "\x1b[21~";
const std::string kAltD =
    "\x1b"
    "d";
const std::string kProbe = "\x1b[6n";

enum class Wait {
  Menu,
  ListPrompt,
  LineInput,
  Info,
  ProtocolChoice,
  ListProtocolChoice,
  DownloadEntry,
  SplitChat,
  LineChat,
  XoffPause,
  Transfer,
  Shell,
  ArchiveExtraction,
};

const char* const kWaitNames[] = {"Menu",          "ListPrompt", "LineInput", "Info",
                                  "ProtocolChoice", "ListProtocolChoice", "DownloadEntry", "SplitChat", "LineChat",
                                  "XoffPause",     "Transfer",   "Shell",     "ArchiveExtraction"};

enum class LineKind { Pty, Socket };

void PrintTo(Wait wait, std::ostream* out) { *out << kWaitNames[int(wait)]; }
void PrintTo(LineKind kind, std::ostream* out) { *out << (kind == LineKind::Pty ? "Pty" : "Socket"); }

using Case = std::tuple<Wait, LineKind>;

class HangUpAt : public ::testing::TestWithParam<Case> {
 protected:
  std::string directory;
  Pty sysop;   // the door's terminal
  Pty caller;  // the caller's end of the line: a pty master or a socket
  int doorSocket = -1;
  termios sysopBefore{};
  ChildProcess door;  // last, so that the door is ended before its line closes

  Wait TheWait() const { return std::get<0>(GetParam()); }
  bool OnSocket() const { return std::get<1>(GetParam()) == LineKind::Socket; }

  void SetUp() override {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    char pattern[] = "/tmp/tarvex-hangup-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    WriteText(directory + "/TARVEX.CFG", GapConfig(directory));
    ASSERT_TRUE(sysop.Open(25, 80));
    MakeCooked(sysop.slave);
    ASSERT_EQ(tcgetattr(sysop.slave, &sysopBefore), 0);
    if (OnSocket()) {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      caller.master = pair[0];
      doorSocket = pair[1];
      fcntl(caller.master, F_SETFL, fcntl(caller.master, F_GETFL) | O_NONBLOCK);
    } else {
      ASSERT_TRUE(caller.Open());
      MakeCooked(caller.slave);
    }
    fs::create_directories(directory + "/files");
    std::string catalogue(kRecordSize, '\0');
    for (int n = 1; n <= 3; ++n) {
      const std::string name = "FILE" + std::to_string(n) + ".ZIP";
      WriteText(directory + "/files/" + name, std::string(20000 * n, char('a' + n)));
      FileRecord record;
      record.recordNumber = n;
      record.path = "files/" + name;
      record.name = name;
      record.size = std::to_string(20000 * n);
      record.date = "03/07/94";
      record.description[0] = "The file " + name;
      RecordBytes bytes = EncodeRecord(record);
      catalogue.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    WriteText(directory + "/TARVEX.DAT", catalogue);
  }

  void TearDown() override {
    if (doorSocket >= 0) close(doorSocket);
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  void WriteScript(const std::string& name, const std::string& text) {
    WriteText(directory + "/" + name, text);
    ASSERT_EQ(chmod((directory + "/" + name).c_str(), 0755), 0);
  }

  void Start(int level, bool ansi) {
    WriteText(directory + "/DOOR.SYS", DoorSys("COM1:", 38400, ansi, level));
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/TARVEX10";
    const std::string log = directory + "/stderr.log";
    std::vector<std::string> variables = DoorEnvironment(
        {"TERM=xterm", "LANG=C.UTF-8",
         "TARVEX_COM1=" + (OnSocket() ? std::string("fd:5") : caller.slaveName),
         "COMSPEC=" + directory + "/shell.sh",
         "PATH=" + ContribPath()});
    // The first PATH is the one a program sees: the test's own goes.
    std::erase_if(variables, [](const std::string& entry) {
      return entry.rfind("PATH=", 0) == 0 && entry.find("/contrib:") == std::string::npos;
    });
    std::vector<std::string> arguments{"TARVEX10", "TARVEX.CFG"};
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(variables);
    door.pid = fork();
    ASSERT_GE(door.pid, 0);
    if (door.pid == 0) {
      TakeSysopTerminal(sysop.slave, directory, log);
      if (doorSocket >= 0) dup2(doorSocket, 5);  // dup2 clears close-on-exec
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }

  std::string DoorState() {
    return std::string("; the door ") + (door.Running() ? "still runs" : "has ended") +
           "; its standard error: \"" + ReadText(directory + "/stderr.log") + "\"";
  }

  ::testing::AssertionResult Arrives(Pty& side, const std::string& text, int ms = 10000) {
    if (PumpUntil({&sysop, &caller}, ms, [&] { return side.Holds(text); })) {
      side.Consume(text);
      return ::testing::AssertionSuccess();
    }
    const std::string last = side.received.substr(side.readFrom);
    return ::testing::AssertionFailure()
           << (&side == &caller ? "the caller" : "the sysop") << " did not get \"" << text
           << "\"; last: \"" << last.substr(last.size() > 300 ? last.size() - 300 : 0) << "\""
           << DoorState();
  }

  ::testing::AssertionResult CallerGets(const std::string& text, int ms = 10000) {
    return Arrives(caller, text, ms);
  }

  // From the title to the caller's menu, or with the sysop's level to the sysop's menu.
  void ToTheMenu(int level = 10, bool ansi = true) {
    Start(level, ansi);
    ASSERT_TRUE(CallerGets("Press Any Key"));
    ASSERT_TRUE(caller.Send("x"));
    ASSERT_TRUE(CallerGets(level == 10 ? "Quit To BBS" : "\xaf\xaf "));
  }

  void ToTheList() {
    ToTheMenu();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(caller.Send("V"));
    ASSERT_TRUE(CallerGets("ontinue "));
  }

  void MarkAndDownload() {
    ToTheList();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(caller.Send("M"));
    ASSERT_TRUE(CallerGets("File Number : "));
    ASSERT_TRUE(caller.Send("3"));
    ASSERT_TRUE(CallerGets("ontinue "));
    ASSERT_TRUE(caller.Send("D"));
    ASSERT_TRUE(CallerGets("Select Protocol :"));
  }

  // Brings the door to the wait of the case and leaves it there.
  void ReachTheWait() {
    switch (TheWait()) {
      case Wait::Menu:
        ToTheMenu();
        break;
      case Wait::ListPrompt:
        ToTheList();
        break;
      case Wait::LineInput:
        ToTheMenu(1000, false);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(caller.Send("A"));
        ASSERT_TRUE(CallerGets("Full Path and File Name : "));
        ASSERT_TRUE(caller.Send("files/FI"));
        ASSERT_TRUE(CallerGets("files/FI"));
        break;
      case Wait::Info:
        ToTheList();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(caller.Send("I"));
        ASSERT_TRUE(CallerGets("File Number : "));
        ASSERT_TRUE(caller.Send("2"));
        ASSERT_TRUE(CallerGets("Continue"));
        break;
      case Wait::ProtocolChoice:
        MarkAndDownload();
        break;
      case Wait::ListProtocolChoice:
        // The all-files list is written before its protocol is asked for.
        ToTheMenu();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(caller.Send("F"));
        ASSERT_TRUE(CallerGets("Protocol "));
        break;
      case Wait::DownloadEntry:
        ToTheList();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(caller.Send("D"));
        ASSERT_TRUE(CallerGets(" File # 1:"));
        break;
      case Wait::SplitChat:
        ToTheMenu();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(sysop.Send(kF10));
        ASSERT_TRUE(CallerGets(" Chat Mode "));
        ASSERT_TRUE(caller.Send("Bye"));
        ASSERT_TRUE(Arrives(sysop, "Bye"));
        break;
      case Wait::LineChat:
        // A plain caller whose terminal does not answer the probe.
        ToTheMenu(10, false);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(sysop.Send(kF10));
        ASSERT_TRUE(CallerGets(kProbe));
        ASSERT_TRUE(CallerGets("Chat mode entered", 15000));
        break;
      case Wait::XoffPause: {
        // Any byte of the caller but XON would end the pause; the sysop's chat text is what
        // the door then has to send.
        ToTheMenu();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(sysop.Send(kF10));
        ASSERT_TRUE(CallerGets(" Chat Mode "));
        PumpUntil({&sysop, &caller}, 300, nullptr);
        ASSERT_TRUE(caller.Send("\x13"));
        PumpUntil({&sysop, &caller}, 300, nullptr);
        ASSERT_TRUE(sysop.Send("Held back"));
        PumpUntil({&sysop, &caller}, 1000, nullptr);
        ASSERT_FALSE(caller.Holds("Held back")) << "the chat text came despite XOFF";
        break;
      }
      case Wait::Transfer:
        MarkAndDownload();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(caller.Send("Z"));
        ASSERT_TRUE(CallerGets("rz\r**\x18" "B00", 15000)) << "sz did not start";
        break;
      case Wait::Shell:
        WriteScript("shell.sh", "#!/bin/sh\necho 'Shell is up'\nsleep 60\n");
        ToTheMenu();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(sysop.Send(kAltD));
        ASSERT_TRUE(CallerGets("Your sysop has dropped to DOS....."));
        ASSERT_TRUE(Arrives(sysop, "Shell is up"));
        break;
      case Wait::ArchiveExtraction: {
        // The extraction hangs after the description came out.
        WriteScript("PKUNZIP.EXE",
                    "#!/bin/sh\necho 'A new file' > FILE_ID.DIZ\necho $$ > extracting\nsleep 60\n");
        WriteText(directory + "/files/NEW.ZIP", "PK");
        ToTheMenu(1000, false);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(caller.Send("A"));
        ASSERT_TRUE(CallerGets("Full Path and File Name : "));
        ASSERT_TRUE(caller.Send("files/NEW.ZIP\r"));
        const std::string started = directory + "/extracting";
        ASSERT_TRUE(PumpUntil({&sysop, &caller}, 10000, [&] { return fs::exists(started); }))
            << "the archiver did not start" << DoorState();
        break;
      }
    }
  }
};

TEST_P(HangUpAt, TheDoorEndsWithCodeZeroAndLeavesNothingBehind) {
  const std::string catalogue = ReadText(directory + "/TARVEX.DAT");
  ReachTheWait();
  if (HasFatalFailure()) return;
  const auto cut = Clock::now();
  caller.CloseMaster();
  const int code = door.ExitCode({&sysop}, 10000);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cut);
  ASSERT_EQ(code, 0) << DoorState();
  // The target is two seconds; the slack is for a loaded machine.
  EXPECT_LT(took.count(), 4000);
  EXPECT_EQ(ReadText(directory + "/TARVEX.DAT"), catalogue) << "the catalogue changed";
  std::error_code ignored;
  fs::remove(directory + "/extracting", ignored);  // the test's own mark, not a work file
  std::vector<pid_t> left;
  for (int i = 0; i < 100 && !(left = ChildrenOfTheTest()).empty(); ++i) usleep(20000);
  EXPECT_TRUE(left.empty()) << left.size() << " processes of the door still run";
  for (const char* work : {"FILES.DL", "TARVEX.TXT", "TMP$$$.DAT", "FILE_ID.DIZ"})
    EXPECT_FALSE(fs::exists(directory + "/" + work)) << work << " was left behind";
  EXPECT_TRUE(SettingsAre(sysop.slave, sysopBefore));
  if (TheWait() == Wait::Transfer) {
    // The file being sent keeps its place in the log, before the end.
    const std::string log = ReadText(directory + "/TARVEX.LOG");
    const std::size_t line = log.find(
        " download file=\"files/FILE3.ZIP\" protocol=Zmodem bytes=60000 result=lost-carrier ");
    EXPECT_NE(line, std::string::npos) << log;
    EXPECT_LT(line, log.find(" end reason=lost-carrier ")) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Door, HangUpAt,
    ::testing::Combine(::testing::Values(Wait::Menu, Wait::ListPrompt, Wait::LineInput, Wait::Info,
                                         Wait::ProtocolChoice, Wait::ListProtocolChoice,
                                         Wait::DownloadEntry,
                                         Wait::SplitChat, Wait::LineChat, Wait::XoffPause,
                                         Wait::Transfer, Wait::Shell, Wait::ArchiveExtraction),
                       ::testing::Values(LineKind::Pty, LineKind::Socket)),
    [](const ::testing::TestParamInfo<Case>& info) {
      return std::string(kWaitNames[int(std::get<0>(info.param))]) +
             (std::get<1>(info.param) == LineKind::Socket ? "_Socket" : "_Pty");
    });

}  // namespace
}  // namespace tarvex
