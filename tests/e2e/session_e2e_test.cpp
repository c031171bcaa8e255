// The built TARVEX10 with a caller on a pseudo-terminal: the test plays the caller on the
// master side, the door has the slave as its COM1 (by device path, or as its own standard input
// and output).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/title_screen.h"
#include "e2e/pty_door.h"

namespace tarvex {
namespace {

using e2e::Clock;
using e2e::MakeCooked;
using e2e::ReadText;
using e2e::SameSettings;
using e2e::WriteText;

std::string AnsiTitle() {
  std::string title;
  for (const std::string& text : AnsiTitleTexts()) title += text;
  return title;
}

enum class LineKind { Device, Stdio };

// One door run in a temporary directory with TARVEX.CFG and DOOR.SYS (COM1, 38400 bit/s,
// security level 10, ANSI).
class DoorOnPty : public ::testing::Test {
 protected:
  std::string directory;
  int master = -1;
  int slave = -1;
  std::string slaveName;
  termios cooked{};
  pid_t pid = -1;
  std::string received;
  std::size_t readFrom = 0;  // where the next Expect starts looking

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    WriteText(directory + "/TARVEX.CFG", "GAP\r\n" + directory +
                                             "\r\nTest BBS\r\nTest Sysop\r\n0\r\n1000\r\n"
                                             "DSZ.EXE\r\nNO\r\n");
    std::string doorSys;
    std::vector<std::string> lines(20, "0");
    lines[0] = "COM1:";
    lines[1] = "38400";
    lines[9] = "JOHN CALLER";
    lines[14] = "10";
    lines[18] = "45";
    lines[19] = "GR";
    for (const std::string& line : lines) doorSys += line + "\r\n";
    WriteText(directory + "/DOOR.SYS", doorSys);

    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    slaveName = name;
    MakeCooked(slave);
    ASSERT_EQ(tcgetattr(slave, &cooked), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }

  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  void Start(LineKind kind) {
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/TARVEX10";
    const std::string config = directory + "/TARVEX.CFG";
    const std::string log = directory + "/door.log";
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setsid();  // no controlling terminal: the door notices the hang-up by itself
      if (chdir(directory.c_str()) != 0) _exit(120);
      int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int nullFd = open("/dev/null", O_RDWR);
      if (kind == LineKind::Stdio) {
        setenv("TARVEX_COM1", "stdio", 1);
        dup2(slave, 0);
        dup2(slave, 1);
      } else {
        setenv("TARVEX_COM1", slaveName.c_str(), 1);
        dup2(nullFd, 0);
        dup2(logFd, 1);
      }
      dup2(logFd, 2);
      close(master);
      close(slave);
      close(logFd);
      close(nullFd);
      execl(program.c_str(), "TARVEX10", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Reads what the door sent for at most milliseconds; false when the time was up.
  bool ReadFor(int milliseconds, const std::string& until = "") {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (true) {
      if (!until.empty() && received.find(until, readFrom) != std::string::npos) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) received.append(buffer, std::size_t(got));
      }
    }
  }

  // Waits until the door has sent the text (after what the last Expect found).
  ::testing::AssertionResult Expect(const std::string& text, int milliseconds = 5000) {
    if (!ReadFor(milliseconds, text)) {
      return ::testing::AssertionFailure()
             << "the door did not send \"" << text << "\"; it sent " << received.size()
             << " bytes; log: " << ReadText(directory + "/door.log");
    }
    readFrom = received.find(text, readFrom) + text.size();
    return ::testing::AssertionSuccess();
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // The door's exit code, or -1 when it did not end in time (it is then killed).
  int ExitCode(int milliseconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      if (master >= 0) ReadFor(20);
      else usleep(20 * 1000);
    }
    return -1;
  }

  // The line as the door found it. A device the door opened and closed itself keeps HUPCL off,
  // so that its close leaves DTR raised and the BBS, not the door, hangs up.
  ::testing::AssertionResult SettingsRestored(LineKind kind = LineKind::Device) {
    termios now{};
    if (tcgetattr(slave, &now) != 0) return ::testing::AssertionFailure() << "tcgetattr failed";
    termios want = cooked;
    if (kind == LineKind::Device) want.c_cflag &= ~tcflag_t(HUPCL);
    if (!SameSettings(now, want)) {
      return ::testing::AssertionFailure()
             << std::hex << "settings changed: iflag " << want.c_iflag << " -> " << now.c_iflag
             << ", oflag " << want.c_oflag << " -> " << now.c_oflag << ", lflag " << want.c_lflag
             << " -> " << now.c_lflag << ", cflag " << want.c_cflag << " -> " << now.c_cflag
             << std::dec << ", speed " << cfgetospeed(&want) << " -> " << cfgetospeed(&now);
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(DoorOnPty, CallerGetsTheTitleFirstAndARawLineThatPassesControlBytes) {
  Start(LineKind::Device);
  ASSERT_TRUE(Expect(AnsiTitle()));
  EXPECT_EQ(received.substr(0, AnsiTitle().size()), AnsiTitle()) << "no probe before the title";
  Send("\x03");  // a signal key on a cooked line; here just the key the title waits for
  ASSERT_TRUE(Expect("Quit To BBS"));
  EXPECT_EQ(received.find("^C"), std::string::npos) << "the line echoed the key";
  Send("Q");
  EXPECT_EQ(ExitCode(5000), 0);
  EXPECT_TRUE(SettingsRestored());
}

TEST_F(DoorOnPty, CarriageReturnReachesTheDoorUntranslated) {
  Start(LineKind::Device);
  ASSERT_TRUE(Expect(AnsiTitle()));
  Send("x");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("D");
  ASSERT_TRUE(Expect("File Size"));
  // The name prompt ends on CR only; a line feed would leave it waiting.
  Send("\r");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("q");
  EXPECT_EQ(ExitCode(5000), 0);
}

TEST_F(DoorOnPty, XoffPausesTheDoorsOutputUntilXon) {
  Start(LineKind::Device);
  ASSERT_TRUE(Expect(AnsiTitle()));
  const std::size_t beforeMenu = received.size();
  Send("x\x13");  // the key that brings the menu, and at once XOFF
  ReadFor(1000);
  EXPECT_EQ(received.size(), beforeMenu) << "output went on while paused";
  Send("\x11");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("Q");
  EXPECT_EQ(ExitCode(5000), 0);
}

TEST_F(DoorOnPty, HangUpEndsTheDoorWithCodeZero) {
  Start(LineKind::Device);
  ASSERT_TRUE(Expect(AnsiTitle()));
  Send("x");
  ASSERT_TRUE(Expect("Quit To BBS"));
  close(master);
  master = -1;
  EXPECT_EQ(ExitCode(2500), 0);
}

TEST_F(DoorOnPty, HangUpSignalFromTheBbsEndsTheDoorWithCodeZero) {
  Start(LineKind::Device);
  ASSERT_TRUE(Expect(AnsiTitle()));
  kill(pid, SIGHUP);
  EXPECT_EQ(ExitCode(5000), 0);
  EXPECT_TRUE(SettingsRestored());
}

TEST_F(DoorOnPty, TerminateSignalFromTheBbsEndsTheDoorWithCodeZero) {
  Start(LineKind::Device);
  ASSERT_TRUE(Expect(AnsiTitle()));
  Send("x");
  ASSERT_TRUE(Expect("Quit To BBS"));
  kill(pid, SIGTERM);
  EXPECT_EQ(ExitCode(5000), 0);
  EXPECT_TRUE(SettingsRestored());
}

TEST_F(DoorOnPty, StdioLineServesTheCallerOnTheDoorsOwnStandardInputAndOutput) {
  Start(LineKind::Stdio);
  ASSERT_TRUE(Expect(AnsiTitle()));
  EXPECT_EQ(received.substr(0, AnsiTitle().size()), AnsiTitle());
  Send("\x03");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("Q");
  EXPECT_EQ(ExitCode(5000), 0);
  EXPECT_TRUE(SettingsRestored(LineKind::Stdio));
}

}  // namespace
}  // namespace tarvex
