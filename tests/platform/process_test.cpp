#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "harness/fakes.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace tarvex {
namespace {

// The real line over an inherited descriptor, as TARVEX_COMn=fd:N gives it.
std::unique_ptr<Line> LineOnDescriptor(int fd) {
  setenv("TARVEX_COM4", ("fd:" + std::to_string(fd)).c_str(), 1);
  std::string error;
  std::unique_ptr<Line> line = RealLineOpener().Open(4, error);
  unsetenv("TARVEX_COM4");
  EXPECT_NE(line, nullptr) << error;
  return line;
}

// Children are small /bin/sh scripts in a temporary directory; the door's terminal is the
// fake, headless, so that the children get /dev/null as a headless door gives them.
class PlatformProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvex_process_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fakes.terminal.display = false;
    InstallPlatform(Platform{});
    InstallScreen(Screen{&fakes.terminal});
  }
  void TearDown() override {
    InstallPlatform(Platform{});
    InstallScreen(Screen{});
    std::filesystem::remove_all(dir);
  }

  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  std::string Output() {
    std::ifstream in(dir + "/out");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  FakePlatform fakes;
  std::string dir;
};

TEST_F(PlatformProcess, ArgumentsArriveUnsplitAndTheExitCodeComesBack) {
  std::string program = Script("args", "printf '[%s]\\n' \"$@\" > \"$(dirname \"$0\")/out\"\nexit 3");
  std::vector<std::string> arguments = {"two words", "it's", "a;b", "\"quoted\"", "$HOME", ""};
  ProgramResult result = RealProcessRunner().Run(program, arguments, nullptr);
  EXPECT_EQ(result.startError, 0);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(Output(), "[two words]\n[it's]\n[a;b]\n[\"quoted\"]\n[$HOME]\n[]\n");
  // The terminal was handed over and taken back.
  EXPECT_EQ(fakes.terminal.suspendCount, 1);
}

TEST_F(PlatformProcess, StartFailuresGiveTheirErrorAndRunNothing) {
  std::string notExecutable = dir + "/plain";
  std::ofstream(notExecutable) << "echo hi\n";
  chmod(notExecutable.c_str(), 0644);
  struct Case {
    std::string program;
    int startError;
  } cases[] = {
      {dir + "/GSZ.EXE", 2},  // not found
      {"", 2},
      {notExecutable, EACCES},
      {dir, EACCES},  // a directory
  };
  for (const Case& c : cases) {
    ProgramResult result = RealProcessRunner().Run(c.program, {}, nullptr);
    EXPECT_EQ(result.startError, c.startError) << c.program;
    EXPECT_EQ(result.exitCode, 0) << c.program;
  }
}

TEST_F(PlatformProcess, ProgramKilledBySignalEndsAsByCtrlC) {
  std::string program = Script("killed", "kill -KILL $$");
  ProgramResult result = RealProcessRunner().Run(program, {}, nullptr);
  EXPECT_EQ(result.startError, 0);
  EXPECT_EQ(result.exitCode, 0x100);
}

TEST_F(PlatformProcess, ExitCodeKeepsItsLowByte) {
  std::string program = Script("code", "exit 1");
  EXPECT_EQ(RealProcessRunner().Run(program, {}, nullptr).exitCode, 1);
  program = Script("zero", "exit 0");
  EXPECT_EQ(RealProcessRunner().Run(program, {}, nullptr).exitCode, 0);
}

TEST_F(PlatformProcess, ChildGetsTheLineOnDescriptorThreeAndNothingElseOfTheDoor) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // A descriptor of the door without close-on-exec (as a catalogue file could be).
  int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);
  ASSERT_EQ(dup2(stray, 7), 7);
  setenv("TARVEX_LINE_FD", "9", 1);  // left from a parent: replaced
  std::string program = Script("line",
                               "out=\"$(dirname \"$0\")/out\"\n"
                               "echo \"line=$TARVEX_LINE_FD\" > \"$out\"\n"
                               "printf 'to caller' >&3\n"
                               "[ -e /proc/$$/fd/7 ] && echo 'stray fd 7' >> \"$out\"\n"
                               "for n in 0 1 2; do l=$(readlink /proc/$$/fd/$n); echo \"$l\" >> \"$out\"; done");
  std::unique_ptr<Line> line = LineOnDescriptor(pair[0]);
  ProgramResult result = RealProcessRunner().Run(program, {}, line.get());
  unsetenv("TARVEX_LINE_FD");
  EXPECT_EQ(result.startError, 0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Output(), "line=3\n/dev/null\n/dev/null\n/dev/null\n");

  char buffer[32] = {};
  pollfd input{pair[1], POLLIN, 0};
  ASSERT_EQ(poll(&input, 1, 2000), 1);
  ssize_t n = read(pair[1], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? std::size_t(n) : 0), "to caller");
  close(pair[0]);
  close(pair[1]);
  close(stray);
  close(7);
}

TEST_F(PlatformProcess, ChildWithoutALineHasNoLineDescriptor) {
  setenv("TARVEX_LINE_FD", "3", 1);
  std::string program = Script("noline",
                               "out=\"$(dirname \"$0\")/out\"\n"
                               "echo \"line=${TARVEX_LINE_FD-unset}\" > \"$out\"\n"
                               "[ -e /proc/$$/fd/3 ] && echo 'fd 3' >> \"$out\"\n"
                               "exit 0");
  int three = open("/dev/null", O_RDONLY);
  if (three != 3) dup2(three, 3);
  RealProcessRunner().Run(program, {}, nullptr);
  unsetenv("TARVEX_LINE_FD");
  EXPECT_EQ(Output(), "line=unset\n");
  close(3);
  if (three != 3) close(three);
}

// The kernel reaps the children itself when SIGCHLD is ignored; how such a child ended cannot be
// learned, and the run must never read as a success.
TEST_F(PlatformProcess, AChildWhoseEndCannotBeLearnedIsAFailedRun) {
  std::string program = Script("fine", "exit 0");
  signal(SIGCHLD, SIG_IGN);
  ProgramResult ignored = RealProcessRunner().Run(program, {}, nullptr);
  signal(SIGCHLD, SIG_DFL);
  EXPECT_EQ(ignored.startError, 0);
  EXPECT_EQ(ignored.exitCode, 0x100);
  EXPECT_EQ(RealProcessRunner().Run(program, {}, nullptr).exitCode, 0);
}

// The process has gone (a zombie not yet reaped by its new parent counts as gone).
bool GoneSoon(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || text.compare(close + 1, 3, " Z ") == 0) return true;
    usleep(10000);
  }
  return false;
}

// A BBS's SIGTERM while a child runs: the child's whole group is told to end, and killed after
// the grace when it does not (it ignores SIGTERM, or it is stopped).
TEST_F(PlatformProcess, AnEndSignalStopsTheChildsGroupWithinTheGrace) {
  struct Case {
    const char* name;
    const char* body;  // writes the pid that must be gone afterwards to out
  } cases[] = {
      {"ignores SIGTERM, with a grandchild", "trap '' TERM\nsleep 30 &\necho $! > \"$(dirname \"$0\")/out\"\nwait"},
      {"stopped", "echo $$ > \"$(dirname \"$0\")/out\"\nkill -STOP $$\nsleep 30"},
  };
  InstallSignalHandlers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((dir + "/out").c_str());
    std::string program = Script("stubborn", c.body);
    std::thread bbs([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(getpid(), SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    ProgramResult result = RealProcessRunner().Run(program, {}, nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    bbs.join();
    EXPECT_TRUE(EndSignalReceived());
    ClearEndSignal();
    EXPECT_EQ(result.exitCode, 0x100);
    EXPECT_LT(took, std::chrono::seconds(5));
    const std::string pid = Output();
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(GoneSoon(pid_t(std::atoi(pid.c_str()))));
  }
}

TEST_F(PlatformProcess, AFilterRunGivesWhatTheProgramPrintedAndItsExitCode) {
  std::string program = Script("filter",
                               "cat\necho \"[$1]\"\necho noise >&2\n"
                               "for n in 0 2; do readlink /proc/$$/fd/$n; done\n"
                               "[ -e /proc/$$/fd/3 ] && echo 'fd 3'\nexit 4");
  ProgramOutput output = RealProcessRunner().RunForOutput(program, {"a b"}, 4096, 10000);
  EXPECT_EQ(output.result.startError, 0);
  EXPECT_EQ(output.result.exitCode, 4);
  EXPECT_EQ(output.printed, "[a b]\n/dev/null\n/dev/null\n");
  EXPECT_FALSE(output.cut);
  EXPECT_FALSE(output.timedOut);
  // A filter run hands nothing over: the terminal stays the door's.
  EXPECT_EQ(fakes.terminal.suspendCount, 0);
  EXPECT_EQ(RealProcessRunner().RunForOutput(dir + "/missing", {}, 10, 1000).result.startError, 2);
}

// A filter that prints too much or takes too long is killed with its whole group, and the read
// never waits past the limit.
TEST_F(PlatformProcess, AFilterRunStopsAtItsByteCountOrItsTimeLimit) {
  struct Case {
    const char* name;
    const char* body;  // writes the pid that must be gone afterwards to out
    bool cut;
  } cases[] = {
      {"prints without end", "echo $$ > \"$(dirname \"$0\")/out\"\nwhile :; do echo yes; done", true},
      {"a grandchild holds the pipe", "sleep 30 &\necho $! > \"$(dirname \"$0\")/out\"\nexit 0", false},
      {"closes its output and runs on", "echo $$ > \"$(dirname \"$0\")/out\"\nexec >&-\nsleep 30", false},
      {"stopped", "echo $$ > \"$(dirname \"$0\")/out\"\nkill -STOP $$\nsleep 30", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((dir + "/out").c_str());
    std::string program = Script("stubborn", c.body);
    const auto start = std::chrono::steady_clock::now();
    ProgramOutput output = RealProcessRunner().RunForOutput(program, {}, 1000, c.cut ? 20000 : 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(output.cut, c.cut);
    EXPECT_EQ(output.timedOut, !c.cut);
    EXPECT_EQ(output.result.exitCode, 0x100);
    if (c.cut) EXPECT_EQ(output.printed.size(), 1000u);
    const std::string pid = Output();
    ASSERT_FALSE(pid.empty());
    EXPECT_TRUE(GoneSoon(pid_t(std::atoi(pid.c_str()))));
  }
}

// The caller hangs up while a child runs: the child is stopped without waiting for its end.
TEST_F(PlatformProcess, TheLinesHangUpStopsTheChild) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  setenv("TARVEX_COM4", name, 1);
  std::string error;
  std::unique_ptr<Line> line = RealLineOpener().Open(4, error);
  unsetenv("TARVEX_COM4");
  ASSERT_NE(line, nullptr) << error;
  std::string program = Script("long", "sleep 30");
  std::thread caller([master] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(master);
  });
  const auto start = std::chrono::steady_clock::now();
  ProgramResult result = RealProcessRunner().Run(program, {}, line.get());
  caller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(result.exitCode, 0x100);
  EXPECT_FALSE(line->Carrier());
}

// A door that runs a child, in a process of its own that the test can kill: the child is the
// script, with the socket as its line. Never returns.
[[noreturn]] void RunAsADoor(const std::string& program, int lineFd) {
  setpgid(0, 0);
  setenv("TARVEX_COM4", ("fd:" + std::to_string(lineFd)).c_str(), 1);
  std::string error;
  std::unique_ptr<Line> line = RealLineOpener().Open(4, error);
  if (!line) _exit(120);
  RealProcessRunner().Run(program, {}, line.get());
  _exit(0);
}

// The BBS kills the door, or the door's whole group, with SIGKILL: the door can stop nothing,
// and its child (in a group of its own, which the group kill misses) must still not go on.
TEST_F(PlatformProcess, AChildDiesWhenTheDoorIsKilled) {
  struct Case {
    const char* name;
    bool wholeGroup;
  } cases[] = {{"the door", false}, {"the door's group", true}};
  std::string program = Script("long", "echo $$ >&3\nexec sleep 30");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const pid_t door = fork();
    ASSERT_GE(door, 0);
    if (door == 0) RunAsADoor(program, pair[0]);
    close(pair[0]);
    // The child says its pid on the line once it runs.
    char text[32] = {};
    pollfd line{pair[1], POLLIN, 0};
    ASSERT_EQ(poll(&line, 1, 5000), 1);
    ASSERT_GT(read(pair[1], text, sizeof text - 1), 0);
    const pid_t child = pid_t(std::atoi(text));
    ASSERT_GT(child, 0);
    setpgid(door, door);
    kill(c.wholeGroup ? -door : door, SIGKILL);
    waitpid(door, nullptr, 0);
    // Only the child still holds the line: its end is the child's end.
    char rest = 0;
    const bool ended = poll(&line, 1, 1000) == 1 && read(pair[1], &rest, 1) == 0;
    const bool gone = GoneSoon(child);
    if (!gone) kill(child, SIGKILL);
    close(pair[1]);
    EXPECT_TRUE(ended) << "the child still holds the line a second after the door's death";
    EXPECT_TRUE(gone);
  }
}

// The door dies between the fork and the child's tie to it: the kernel's notice of the death
// came before the child asked for one. The test holds the new child still (ptrace) until the
// door is dead, and then lets it go on: it must end without starting the program.
TEST_F(PlatformProcess, AChildWhoseDoorDiedBeforeItWasTiedToItStartsNothing) {
  std::string program = Script("started", "exit 0");
  const pid_t door = fork();
  ASSERT_GE(door, 0);
  if (door == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    RealProcessRunner().Run(program, {}, nullptr);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(door, &status, 0), door);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, door, nullptr,
                   PTRACE_O_TRACEFORK | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL),
            0);
  // On to the fork; signals on the way are passed on.
  int pass = 0;
  pid_t child = -1;
  while (child < 0) {
    ASSERT_EQ(ptrace(PTRACE_CONT, door, nullptr, pass), 0);
    ASSERT_EQ(waitpid(door, &status, __WALL), door);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the door ended without starting the child";
    pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    unsigned long message = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_FORK << 8)) &&
        ptrace(PTRACE_GETEVENTMSG, door, nullptr, &message) == 0)
      child = pid_t(message);
  }
  kill(door, SIGKILL);
  ASSERT_EQ(waitpid(door, &status, __WALL), door);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The child, held since its birth, goes on now; an exec would show as its event.
  bool started = false;
  pass = 0;
  for (;;) {
    ASSERT_EQ(waitpid(child, &status, __WALL), child);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) started = true;
    pass = WSTOPSIG(status) == SIGSTOP || WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
    ASSERT_EQ(ptrace(started ? PTRACE_DETACH : PTRACE_CONT, child, nullptr, pass), 0);
    if (started) break;
  }
  EXPECT_FALSE(started);
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
}  // namespace tarvex
