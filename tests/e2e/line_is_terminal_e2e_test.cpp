// The built TARVEX10 started on the caller's pty, as a BBS starts a native door: descriptors 0
// and 1 and the controlling terminal are the caller's, and TARVEX_COM1 names that same terminal
// (fd:0, /dev/tty, its /dev/pts path, or a descriptor the launcher opened through /dev/tty, as
// `5<>/dev/tty` does). The door must run headless: what the caller types are caller bytes, never
// the sysop's keys.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_door.h"

namespace tarvex {
namespace {

using namespace e2e;

constexpr int kWaitMs = 10000;

struct NameCase {
  const char* name;
  std::string (*line)(const Pty& pty);
  bool doorOpensIt;  // a device the door opens itself is closed with HUPCL off
  int throughDevTty = -1;  // the descriptor the launcher opens on /dev/tty for the door
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class LineIsTheDoorsTerminal : public ::testing::TestWithParam<NameCase> {
 protected:
  std::string directory;
  Pty pty;  // the caller's terminal, and the door's own
  termios before{};
  ChildProcess door;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-own-line-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    WriteText(directory + "/TARVEX.CFG", GapConfig(directory));
    WriteText(directory + "/DOOR.SYS", DoorSys("COM1:", 38400, true));
    // Should the door take the caller's bytes as Alt+D, this "shell" leaves its mark.
    WriteText(directory + "/shell.sh", "#!/bin/sh\ntouch '" + directory + "/SHELL.RAN'\n");
    std::filesystem::permissions(directory + "/shell.sh", std::filesystem::perms::owner_all);
    ASSERT_TRUE(pty.Open(25, 80));
    MakeCooked(pty.slave);
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  void Start() {
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/TARVEX10";
    std::vector<std::string> arguments{"TARVEX10", "TARVEX.CFG"};
    std::vector<std::string> variables =
        DoorEnvironment({"TERM=xterm", "LANG=C.UTF-8", "TARVEX_COM1=" + GetParam().line(pty),
                         "COMSPEC=" + directory + "/shell.sh"});
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(variables);
    const std::string log = directory + "/stderr.log";
    door.pid = fork();
    ASSERT_GE(door.pid, 0);
    if (door.pid == 0) {
      setsid();
      if (ioctl(pty.slave, TIOCSCTTY, 0) != 0) _exit(121);
      if (GetParam().throughDevTty >= 0) {
        const int tty = open("/dev/tty", O_RDWR);
        if (tty < 0 || dup2(tty, GetParam().throughDevTty) < 0) _exit(122);
        if (tty != GetParam().throughDevTty) close(tty);
      }
      if (chdir(directory.c_str()) != 0) _exit(120);
      int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(pty.slave, 0);
      dup2(pty.slave, 1);
      dup2(logFd, 2);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }

  ::testing::AssertionResult CallerGets(const std::string& text) {
    if (PumpUntil({&pty}, kWaitMs, [&] { return pty.Holds(text); })) {
      pty.Consume(text);
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the caller did not get \"" << text << "\"; it got: " << pty.received.substr(pty.readFrom) << "; standard error: "
           << ReadText(directory + "/stderr.log");
  }
};

TEST_P(LineIsTheDoorsTerminal, SysopKeySequencesFromTheCallerAreOrdinaryBytesAndNoShellStarts) {
  Start();
  ASSERT_TRUE(CallerGets("Press Any Key"));
  ASSERT_TRUE(pty.Send("x"));
  ASSERT_TRUE(CallerGets("Quit To BBS"));
  // Alt+D as a terminal sends it: Esc is no menu key, d opens the download prompt.
  ASSERT_TRUE(pty.Send("\x1b"
                       "d"));
  ASSERT_TRUE(CallerGets("File Size"));
  ASSERT_TRUE(pty.Send("\r"));
  ASSERT_TRUE(CallerGets("Quit To BBS"));
  // F9 would end the door; Home (Esc O H) ends in H, the menu's Help.
  ASSERT_TRUE(pty.Send("\x1b[20~\x1bOH"));
  ASSERT_TRUE(CallerGets("Help"));
  ASSERT_TRUE(door.Running()) << "the caller's F9 ended the door";
  ASSERT_TRUE(pty.Send("N"));
  ASSERT_TRUE(CallerGets("Quit To BBS"));
  ASSERT_TRUE(pty.Send("Q"));
  EXPECT_EQ(door.ExitCode({&pty}, kWaitMs), 0);
  EXPECT_FALSE(std::filesystem::exists(directory + "/SHELL.RAN")) << "the caller reached a shell";
  // Headless: no local screen (curses' alternate screen, the status rows) was drawn on it.
  EXPECT_EQ(pty.received.find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(pty.received.find("Time Left"), std::string::npos);
  termios want = before;
  if (GetParam().doorOpensIt) want.c_cflag &= ~tcflag_t(HUPCL);
  EXPECT_TRUE(SettingsAre(pty.slave, want));
}

INSTANTIATE_TEST_SUITE_P(
    Named, LineIsTheDoorsTerminal,
    ::testing::Values(NameCase{"Fd0", [](const Pty&) { return std::string("fd:0"); }, false},
                      NameCase{"DevTty", [](const Pty&) { return std::string("/dev/tty"); }, true},
                      NameCase{"PtsPath", [](const Pty& pty) { return pty.slaveName; }, true},
                      NameCase{"Fd5ThroughDevTty", [](const Pty&) { return std::string("fd:5"); },
                               false, 5}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
