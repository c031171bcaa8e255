// The built TARVEX10 handed a caller's line by descriptor number that is no line it may take:
// the door's own terminal, opened by the launcher through /dev/tty (`5<>/dev/tty`) and named as
// the DOOR32.SYS handle, or a directory or a regular file as the handle or as TARVEX_COM1. Each
// is refused at start with the line's error and its reason, before anything is sent or read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_door.h"

namespace tarvex {
namespace {

using namespace e2e;

constexpr int kWaitMs = 10000;
constexpr int kHandle = 5;
// A start-up error begins with code page 437's square, which the door in a UTF-8 locale writes
// as its glyph.
constexpr const char* kError = "■ ERROR: ";

// DOOR32.SYS of the comm type with the handle on line 2.
std::string HandleDoor32Sys(const std::string& commType) {
  return Door32Sys(commType, std::to_string(kHandle), "38400");
}

class RefusedLine : public ::testing::Test {
 protected:
  std::string directory;
  ChildProcess door;

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-refused-line-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    // Should the door take the caller's bytes as Alt+D, this "shell" leaves its mark.
    WriteText(directory + "/shell.sh", "#!/bin/sh\ntouch '" + directory + "/SHELL.RAN'\n");
    std::filesystem::permissions(directory + "/shell.sh", std::filesystem::perms::owner_all);
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  std::vector<std::string> Environment(const std::vector<std::string>& added) const {
    std::vector<std::string> environment = DoorEnvironment(
        {"TERM=xterm", "LANG=C.UTF-8", "COMSPEC=" + directory + "/shell.sh"});
    environment.insert(environment.end(), added.begin(), added.end());
    return environment;
  }

  void Exec(std::vector<std::string> environment) {
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/TARVEX10";
    std::vector<std::string> arguments{"TARVEX10", "TARVEX.CFG"};
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    for (int fd = 3; fd < 64; ++fd)
      if (fd != kHandle) close(fd);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }

  std::string StandardError() const { return ReadText(directory + "/stderr.log"); }
};

// The caller's pty is the door's controlling terminal, standard input and output, so the door
// draws its screen there; the launcher has opened it once more through /dev/tty as descriptor 5
// and the BBS names that in DOOR32.SYS.
class CallersTerminalAsDoor32Handle : public RefusedLine,
                                      public ::testing::WithParamInterface<const char*> {};

TEST_P(CallersTerminalAsDoor32Handle, IsRefusedAndWhatTheCallerTypesReachesNoShell) {
  WriteText(directory + "/TARVEX.CFG", Door32Config(directory));
  WriteText(directory + "/DOOR32.SYS", HandleDoor32Sys(GetParam()));
  Pty pty;
  ASSERT_TRUE(pty.Open(25, 80));
  MakeCooked(pty.slave);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  std::vector<std::string> environment = Environment({});
  door.pid = fork();
  ASSERT_GE(door.pid, 0);
  if (door.pid == 0) {
    TakeSysopTerminal(pty.slave, directory, directory + "/stderr.log");
    const int tty = open("/dev/tty", O_RDWR);
    if (tty < 0 || dup2(tty, kHandle) < 0) _exit(122);
    Exec(environment);
  }
  // Alt+D as the caller's terminal sends it, and what the caller would type at a shell.
  ASSERT_TRUE(pty.Send("\x1b"
                       "dtouch '" +
                       directory + "/TYPED.RAN'\r"));
  EXPECT_EQ(door.ExitCode({&pty}, kWaitMs), 0) << StandardError();
  const std::string refusal = std::string(kError) +
                              "Unable to use the caller's line, DOOR32.SYS handle 5 (" +
                              directory + "/DOOR32.SYS): it is the terminal the door draws its "
                              "screen on!";
  EXPECT_NE(pty.received.find(refusal), std::string::npos) << pty.received;
  EXPECT_FALSE(std::filesystem::exists(directory + "/SHELL.RAN")) << "the caller reached a shell";
  EXPECT_FALSE(std::filesystem::exists(directory + "/TYPED.RAN")) << "the caller's command ran";
  EXPECT_EQ(pty.received.find('\xff'), std::string::npos) << "telnet was spoken on it";
  EXPECT_TRUE(SettingsAre(pty.slave, before));
}

INSTANTIATE_TEST_SUITE_P(CommTypes, CallersTerminalAsDoor32Handle, ::testing::Values("1", "2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == '1' ? "Serial" : "Telnet");
                         });

// A handle or a TARVEX_COM1 that holds no caller at all.
struct NoLineCase {
  const char* name;
  const char* line;  // "door32" (the DOOR32.SYS handle), "fd" (TARVEX_COM1=fd:5) or "path"
  bool directory;    // else a regular file
  const char* reason;
};
void PrintTo(const NoLineCase& c, std::ostream* out) { *out << c.name; }

class NoCallerBehindTheLine : public RefusedLine,
                              public ::testing::WithParamInterface<NoLineCase> {};

// Headless, as a BBS starts it: standard input /dev/null, output and errors to a file. Telnet
// is asked for on every line, so that a line the door took would get the negotiation at once.
TEST_P(NoCallerBehindTheLine, IsRefusedAtOnceWithTheReasonAndNothingIsWrittenIntoIt) {
  const NoLineCase& c = GetParam();
  const std::string target = directory + (c.directory ? "/LINE.DIR" : "/LINE.TXT");
  const std::string contents = "the BBS's own file\n";
  if (c.directory) std::filesystem::create_directory(target);
  else WriteText(target, contents);
  const std::string line = c.line;
  std::vector<std::string> added;
  std::string refusal;
  if (line == "door32") {
    WriteText(directory + "/TARVEX.CFG", Door32Config(directory));
    WriteText(directory + "/DOOR32.SYS", HandleDoor32Sys("2"));
    refusal = "Unable to use the caller's line, DOOR32.SYS handle 5 (" + directory +
              "/DOOR32.SYS): ";
  } else {
    WriteText(directory + "/TARVEX.CFG", GapConfig(directory));
    WriteText(directory + "/DOOR.SYS", DoorSys("COM1:", 38400, true));
    const std::string name = line == "fd" ? "fd:5" : target;
    added = {"TARVEX_COM1=" + name, "TARVEX_TELNET=1"};
    refusal = "Unable to open serial port COM1: " + name + ": ";
  }
  refusal = kError + refusal + c.reason + "!";
  std::vector<std::string> environment = Environment(added);
  door.pid = fork();
  ASSERT_GE(door.pid, 0);
  if (door.pid == 0) {
    setsid();
    if (chdir(directory.c_str()) != 0) _exit(120);
    const int log = open((directory + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    const int handle = open(target.c_str(), c.directory ? O_RDONLY | O_DIRECTORY : O_RDWR);
    if (log < 0 || null < 0 || handle < 0 || dup2(handle, kHandle) < 0) _exit(122);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    Exec(environment);
  }
  EXPECT_EQ(door.ExitCode({}, kWaitMs), 0) << StandardError();
  EXPECT_NE(StandardError().find(refusal), std::string::npos) << StandardError();
  if (!c.directory) EXPECT_EQ(ReadText(target), contents);
  const std::string log = ReadText(directory + "/TARVEX.LOG");
  EXPECT_EQ(log.find(" start "), std::string::npos) << log;
  EXPECT_NE(log.find("end reason=start-up-error"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NoCallerBehindTheLine,
    ::testing::Values(NoLineCase{"Door32Directory", "door32", true, "it is a directory"},
                      NoLineCase{"Door32RegularFile", "door32", false, "it is a regular file"},
                      NoLineCase{"FdDirectory", "fd", true, "it is a directory"},
                      NoLineCase{"FdRegularFile", "fd", false, "it is a regular file"},
                      NoLineCase{"PathRegularFile", "path", false, "it is a regular file"}),
    [](const ::testing::TestParamInfo<NoLineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
