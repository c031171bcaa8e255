// The built TARVEX10 as a BBS starts it on the sysop's machine: its standard input and output
// are the sysop's terminal (a pty of 80 x 25 with TERM=xterm, which the test reads and types
// on), and the caller's line is a second pty named by TARVEX_COM1, whose other end the test
// plays as the caller.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_door.h"
#include "e2e/xterm_screen.h"
#include "platform/cp437.h"

namespace tarvex {
namespace {

using namespace e2e;

// The keys as an xterm sends them in the keypad mode that the door's curses switches on
// (terminfo kf6, kf7, kf9, kf10, khome); Alt+D is the meta prefix Esc and d.
const std::string kF6 = "\x1b[17~";
const std::string kF7 = "\x1b[18~";
const std::string kF9 = "\x1b[20~";
const std::string kF10 = "\x1b[21~";
const std::string kHome = "\x1bOH";
const std::string kAltD =
    "\x1b"
    "d";
const std::string kEscape = "\x1b";

const std::string kProbe = "\x1b[6n\b \b\b \b\b \b\b \b";
const std::string kSplitScreenStart = "\x0c\x1b[11;1H";  // form feed, then the separator row

constexpr int kWaitMs = 10000;
constexpr int kEndMs = 5000;

// Bytes as they can be read in a failure message.
std::string Printable(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text.push_back(char(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return text;
}

std::string Tail(const std::string& bytes, std::size_t size = 400) {
  return bytes.size() <= size ? bytes : bytes.substr(bytes.size() - size);
}

class SysopTerminal : public ::testing::Test {
 protected:
  std::string directory;
  Pty sysop;   // the sysop's terminal: the door's standard input, output
  Pty caller;  // the caller's line, COM1
  termios sysopBefore{};
  XtermScreen screen{25, 80};  // what the sysop's terminal shows
  std::size_t fed = 0;         // bytes of sysop.received the screen has taken
  ChildProcess door;           // last, so that the door is ended before its ptys close

  void SetUp() override {
    char pattern[] = "/tmp/tarvex-sysop-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    WriteText(directory + "/TARVEX.CFG", GapConfig(directory));
    ASSERT_TRUE(sysop.Open(25, 80));
    MakeCooked(sysop.slave);
    ASSERT_EQ(tcgetattr(sysop.slave, &sysopBefore), 0);
    ASSERT_TRUE(caller.Open());
    MakeCooked(caller.slave);
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  void WriteDropFile(int speed, bool ansi) {
    WriteText(directory + "/DOOR.SYS", DoorSys("COM1:", speed, ansi));
  }

  // Starts the door in the directory with the sysop's terminal as its controlling terminal
  // and its standard input and output; its standard error goes to a file, so that what the
  // terminal shows came through the door's terminal output.
  void Start(const std::vector<std::string>& parameters,
             const std::vector<std::string>& environment = {}) {
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/TARVEX10";
    const std::string log = directory + "/stderr.log";
    std::vector<std::string> arguments{"TARVEX10"};
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    std::vector<std::string> added{"TERM=xterm", "LANG=C.UTF-8", "TARVEX_COM1=" + caller.slaveName};
    added.insert(added.end(), environment.begin(), environment.end());
    std::vector<std::string> variables = DoorEnvironment(added);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(variables);
    door.pid = fork();
    ASSERT_GE(door.pid, 0);
    if (door.pid == 0) {
      TakeSysopTerminal(sysop.slave, directory, log);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }

  // Brings the sysop's screen up to date with what the door wrote to the terminal.
  void FeedScreen() {
    screen.Feed(sysop.received.substr(fed));
    fed = sysop.received.size();
  }

  std::string DoorState() {
    return std::string("; the door ") + (door.Running() ? "still runs" : "has ended") +
           "; its standard error: \"" + Printable(ReadText(directory + "/stderr.log")) + "\"";
  }

  // The bytes came on the pty, exactly, after what was last expected there.
  ::testing::AssertionResult Arrives(Pty& pty, const std::string& text, int ms) {
    if (PumpUntil({&sysop, &caller}, ms, [&] { return pty.Holds(text); })) {
      pty.Consume(text);
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << (&pty == &caller ? "the caller" : "the sysop's terminal") << " did not get \""
           << Printable(text) << "\" within " << ms << " ms; it last got \""
           << Printable(Tail(pty.received.substr(pty.readFrom))) << "\"" << DoorState();
  }

  // What the door sent to the caller.
  ::testing::AssertionResult CallerGets(const std::string& text, int ms = kWaitMs) {
    return Arrives(caller, text, ms);
  }

  // The sysop's screen shows the text, on the given row (1-25) or on any.
  ::testing::AssertionResult SysopSees(const std::string& text, int row = 0, int ms = kWaitMs) {
    auto shown = [&] {
      FeedScreen();
      return row == 0 ? screen.Shows(text) : screen.Row(row).find(text) != std::string::npos;
    };
    if (PumpUntil({&sysop, &caller}, ms, shown)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the sysop's screen did not show \"" << text << "\""
                                         << (row ? " on row " + std::to_string(row) : std::string())
                                         << " within " << ms << " ms; it shows:\n"
                                         << screen.All() << DoorState();
  }

  int ExitCode(int ms = kEndMs) { return door.ExitCode({&sysop, &caller}, ms); }

  // The sysop's terminal after the door: the settings it had before, bit for bit, and curses'
  // alternate screen left again.
  ::testing::AssertionResult SysopTerminalGivenBack() {
    ::testing::AssertionResult settings = SettingsAre(sysop.slave, sysopBefore);
    if (!settings) return settings;
    const std::size_t entered = sysop.received.rfind("\x1b[?1049h");
    const std::size_t left = sysop.received.rfind("\x1b[?1049l");
    if (entered != std::string::npos && (left == std::string::npos || left < entered))
      return ::testing::AssertionFailure() << "the alternate screen was not left";
    return ::testing::AssertionSuccess();
  }

  // The door has shown its title on both sides and waits for a key.
  void StartAtTitle(int speed, bool ansi) {
    WriteDropFile(speed, ansi);
    Start({"TARVEX.CFG"});
    ASSERT_TRUE(CallerGets("Press Any Key"));
    ASSERT_TRUE(SysopSees("Press Any Key"));
  }
};

TEST_F(SysopTerminal, F10StartsTheSplitChatForAnAnsiCallerAndEscapeReturnsToTheDoor) {
  StartAtTitle(38400, true);
  ASSERT_TRUE(sysop.Send(kF10));
  ASSERT_TRUE(CallerGets(kSplitScreenStart));
  ASSERT_TRUE(CallerGets(" Chat Mode "));
  ASSERT_TRUE(SysopSees("[ Chat Mode ]", 11));
  EXPECT_EQ(caller.received.find(kProbe), std::string::npos) << "an ANSI caller was probed";

  // The caller's words in the lower half on both screens, the sysop's in the upper one.
  ASSERT_TRUE(caller.Send("Howdy sysop"));
  ASSERT_TRUE(SysopSees("Howdy sysop", 12));
  ASSERT_TRUE(CallerGets("\x1b[12;1HHowdy sysop"));
  ASSERT_TRUE(sysop.Send("Hi there, caller"));
  ASSERT_TRUE(CallerGets("\x1b[1;1HHi there, caller"));
  ASSERT_TRUE(SysopSees("Hi there, caller", 1));

  // The caller's Escape is just a character; the sysop's ends the chat and the title is
  // painted back on the caller's screen.
  ASSERT_TRUE(caller.Send("\x1bok"));
  ASSERT_TRUE(SysopSees("Howdy sysop" + Cp437ToUtf8("\x1b") + "ok", 12));
  ASSERT_TRUE(sysop.Send(kEscape));
  ASSERT_TRUE(CallerGets("Press Any Key"));
  ASSERT_TRUE(SysopSees("[Press Any Key]", 21));
  EXPECT_FALSE(screen.Shows("Chat Mode"));
  ASSERT_TRUE(caller.Send("x"));
  ASSERT_TRUE(CallerGets("Quit To BBS"));
  ASSERT_TRUE(caller.Send("Q"));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(SysopTerminalGivenBack());
}

struct ProbeCase {
  const char* name;
  int speed;
  bool answers;
  // How long the door waits for an answer that does not come.
  double fewestSeconds;
  double mostSeconds;
};
void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class ProbedCaller : public SysopTerminal, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbedCaller, PlainCallersTerminalIsAskedBeforeTheChatChoosesItsForm) {
  const ProbeCase& c = GetParam();
  StartAtTitle(c.speed, false);
  ASSERT_TRUE(sysop.Send(kF10));
  ASSERT_TRUE(CallerGets(kProbe));
  const auto probed = Clock::now();

  if (c.answers) {
    ASSERT_TRUE(caller.Send("\x1b[12;1R"));
    ASSERT_TRUE(CallerGets(kSplitScreenStart));
    ASSERT_TRUE(CallerGets(" Chat Mode "));
    ASSERT_TRUE(SysopSees("[ Chat Mode ]", 11));
    ASSERT_TRUE(caller.Send("Yes, ANSI here"));
    ASSERT_TRUE(CallerGets("\x1b[12;1HYes, ANSI here"));
    ASSERT_TRUE(SysopSees("Yes, ANSI here", 12));
    EXPECT_EQ(caller.received.find("12;1R"), std::string::npos)
        << "the terminal's answer reached the chat";
    ASSERT_TRUE(sysop.Send(kEscape));
    // The screen goes back in the caller's plain form, without colours or cursor moves.
    ASSERT_TRUE(CallerGets("\x0c"));
    const std::size_t cleared = caller.readFrom;
    ASSERT_TRUE(CallerGets("[Press Any Key]"));
    EXPECT_EQ(caller.received.find('\x1b', cleared), std::string::npos)
        << Printable(caller.received.substr(cleared));
  } else {
    ASSERT_TRUE(CallerGets("\r\nChat mode entered..........\r\n\r\n", 12000));
    const double waited = std::chrono::duration<double>(Clock::now() - probed).count();
    EXPECT_GE(waited, c.fewestSeconds);
    EXPECT_LE(waited, c.mostSeconds);
    EXPECT_EQ(caller.received.find(kSplitScreenStart), std::string::npos);
    ASSERT_TRUE(caller.Send("Hi sysop"));
    ASSERT_TRUE(SysopSees("Hi sysop"));
    ASSERT_TRUE(sysop.Send("Hi caller"));
    ASSERT_TRUE(CallerGets("Hi caller"));
    ASSERT_TRUE(sysop.Send(kEscape));
    ASSERT_TRUE(CallerGets("Chat mode ended.........."));
    ASSERT_TRUE(CallerGets("[Press Any Key]"));
  }
  ASSERT_TRUE(sysop.Send(kF9));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(SysopTerminalGivenBack());
}

// The door waits 18 ticks of 18.2 Hz a second: 2.97 s, or 5.93 s below 2400 bit/s.
INSTANTIATE_TEST_SUITE_P(Chat, ProbedCaller,
                         ::testing::Values(ProbeCase{"Answers", 38400, true, 0, 0},
                                           ProbeCase{"SilentAt38400", 38400, false, 2.7, 5.4},
                                           ProbeCase{"SilentAt1200", 1200, false, 5.6, 8.5}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) {
                           return std::string(info.param.name);
                         });

enum class End { SysopPressesF9, CallerQuits, CallerHangsUp, Interrupted, QuitSignal };

struct EndCase {
  const char* name;
  End end;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class DoorEnd : public SysopTerminal, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DoorEnd, SysopsTerminalIsGivenBackAsItWasWithExitCodeZero) {
  StartAtTitle(38400, true);
  ASSERT_TRUE(caller.Send("x"));
  ASSERT_TRUE(CallerGets("Quit To BBS"));
  ASSERT_TRUE(SysopSees("Quit To BBS"));
  switch (GetParam().end) {
    case End::SysopPressesF9:
      ASSERT_TRUE(sysop.Send(kF9));
      break;
    case End::CallerQuits:
      ASSERT_TRUE(caller.Send("Q"));
      break;
    case End::CallerHangsUp:
      caller.CloseMaster();
      break;
    // ncurses must not put in its own SIGINT handler, which exits with 1 and leaves all raw.
    case End::Interrupted:
      kill(door.pid, SIGINT);
      break;
    case End::QuitSignal:
      kill(door.pid, SIGQUIT);
      break;
  }
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(SysopTerminalGivenBack());
}

INSTANTIATE_TEST_SUITE_P(Sysop, DoorEnd,
                         ::testing::Values(EndCase{"SysopPressesF9", End::SysopPressesF9},
                                           EndCase{"CallerQuits", End::CallerQuits},
                                           EndCase{"CallerHangsUp", End::CallerHangsUp},
                                           EndCase{"Interrupted", End::Interrupted},
                                           EndCase{"QuitSignal", End::QuitSignal}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

// Without a usable curses library the door serves the caller as a door without a display
// does, and says once on standard error why the sysop sees nothing.
TEST_F(SysopTerminal, WithoutCursesTheDoorRunsHeadlessAndSaysWhy) {
  const struct {
    const char* step;
    const char* why;
  } cases[] = {
      {"load-curses", "Tarvex: no local screen: libncursesw.so.6 cannot be loaded: "},
      {"curses-calls", "Tarvex: no local screen: libncursesw.so.6 has no newterm\r\n"},
  };
  WriteDropFile(38400, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    sysop.received.clear();
    caller.received.clear();
    sysop.readFrom = caller.readFrom = 0;
    Start({"TARVEX.CFG"}, {std::string("LD_PRELOAD=") + TARVEX_FAIL_CALLS,
                           std::string("TARVEX_FAIL_STEP=") + c.step,
                           "ASAN_OPTIONS=verify_asan_link_order=0:halt_on_error=1"});
    ASSERT_TRUE(CallerGets("Press Any Key"));
    ASSERT_TRUE(caller.Send("x"));
    ASSERT_TRUE(CallerGets("Quit To BBS"));
    ASSERT_TRUE(caller.Send("Q"));
    EXPECT_EQ(ExitCode(), 0);
    const std::string errors = ReadText(directory + "/stderr.log");
    EXPECT_EQ(errors.find(c.why), 0u) << Printable(errors);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << Printable(errors);
    sysop.Drain();
    EXPECT_EQ(sysop.received, "") << Printable(sysop.received);
    EXPECT_TRUE(SysopTerminalGivenBack());
  }
}

TEST_F(SysopTerminal, SysopKeysSentByTheCallerAreOrdinaryCallerBytes) {
  StartAtTitle(38400, true);
  // Esc of F10 is the title's key; the rest, and all of F9 and Home, reach the menu prompt.
  ASSERT_TRUE(caller.Send(kF10));
  ASSERT_TRUE(CallerGets("Quit To BBS"));
  ASSERT_TRUE(caller.Send(kF9 + "\x1b[1~" + kF6 + kF7));
  // Home as the caller's terminal sends it ends in H, which is the menu's Help.
  ASSERT_TRUE(caller.Send("\x1b[H"));
  ASSERT_TRUE(CallerGets("Help"));
  ASSERT_TRUE(SysopSees("More [Y/N]"));
  ASSERT_TRUE(door.Running());
  ASSERT_TRUE(caller.Send("N"));
  ASSERT_TRUE(CallerGets("Quit To BBS"));
  ASSERT_TRUE(SysopSees("Quit To BBS"));
  EXPECT_EQ(caller.received.find(" Chat Mode "), std::string::npos) << "chat started";
  EXPECT_EQ(caller.received.find(kProbe), std::string::npos) << "chat started";
  // The status rows still show the information page with the time unchanged.
  EXPECT_NE(screen.Row(24).find("JOHN CALLER"), std::string::npos) << screen.All();
  EXPECT_NE(screen.Row(25).find("Time Left : 45"), std::string::npos) << screen.All();
  ASSERT_TRUE(caller.Send("Q"));
  EXPECT_EQ(ExitCode(), 0);
}

// A new user's name holding an ESC sequence that would clear a screen and set the window title.
TEST_F(SysopTerminal, ControlBytesInTheCallersNameReachNeitherScreen) {
  WriteText(directory + "/DOOR.SYS",
            ReadText(std::string(TARVEX_FIXTURES) + "/dropfiles/control_name_door.sys"));
  Start({"TARVEX.CFG"});
  ASSERT_TRUE(CallerGets("Press Any Key"));
  ASSERT_TRUE(SysopSees(" NEW [2J ]0;OWNED USER   ", 24));
  for (Pty* side : {&sysop, &caller}) {
    EXPECT_EQ(side->received.find("\x1b]0;OWNED"), std::string::npos) << Printable(side->received);
    EXPECT_EQ(side->received.find("\x1b[2JUSER"), std::string::npos);
    EXPECT_EQ(side->received.find("OWNED\x07"), std::string::npos);
  }
  ASSERT_TRUE(caller.Send("x"));
  ASSERT_TRUE(CallerGets("Quit To BBS"));
  ASSERT_TRUE(caller.Send("Q"));
  EXPECT_EQ(ExitCode(), 0);
}

TEST_F(SysopTerminal, SysopsKeysTurnTheStatusPageAndMoveTheTimeLeft) {
  StartAtTitle(38400, true);
  ASSERT_TRUE(SysopSees("Time Left : 45", 25));
  ASSERT_TRUE(sysop.Send(kHome));
  ASSERT_TRUE(SysopSees("[F7] Give 5 Minutes         [F10] Chat Mode", 25));
  EXPECT_EQ(screen.RowTrimmed(24),
            " [F6] Take 5 Minutes         [ALT]+[D] Drop To DOS              [F9] Quit Door");
  ASSERT_TRUE(sysop.Send(kHome));
  ASSERT_TRUE(SysopSees("[HOME] For Help", 25));
  EXPECT_NE(screen.Row(24).find(" JOHN CALLER "), std::string::npos) << screen.All();
  ASSERT_TRUE(sysop.Send(kF6));
  ASSERT_TRUE(SysopSees("Time Left : 40", 25));
  ASSERT_TRUE(sysop.Send(kF7 + kF7));
  ASSERT_TRUE(SysopSees("Time Left : 50", 25));
  EXPECT_EQ(caller.received.find("Time Left"), std::string::npos) << "the caller saw the status";
  ASSERT_TRUE(sysop.Send(kF9));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(SysopTerminalGivenBack());
}

TEST_F(SysopTerminal, AltDRunsTheShellOnTheSysopsTerminalAsTheSysopHadIt) {
  WriteText(directory + "/shell.sh",
            "#!/bin/sh\necho 'Shell is up'\nread answer\necho \"Shell got $answer\"\n");
  std::filesystem::permissions(directory + "/shell.sh", std::filesystem::perms::owner_all);
  WriteDropFile(38400, true);
  Start({"TARVEX.CFG"}, {"COMSPEC=" + directory + "/shell.sh"});
  ASSERT_TRUE(CallerGets("Press Any Key"));
  ASSERT_TRUE(SysopSees("Press Any Key"));
  ASSERT_TRUE(sysop.Send(kAltD));
  ASSERT_TRUE(CallerGets("Your sysop has dropped to DOS....."));
  ASSERT_TRUE(SysopSees("Type EXIT to return to the door....."));
  ASSERT_TRUE(SysopSees("Shell is up"));
  EXPECT_TRUE(SettingsAre(sysop.slave, sysopBefore)) << "the shell got the door's settings";
  ASSERT_TRUE(sysop.Send("done\r"));
  // The interpreter's last line is soon covered again by the door's screen.
  ASSERT_TRUE(Arrives(sysop, "Shell got done", kWaitMs));
  // Back in the door: the title is painted again on both sides and the caller goes on.
  ASSERT_TRUE(CallerGets("Press Any Key"));
  ASSERT_TRUE(SysopSees("Press Any Key"));
  ASSERT_TRUE(caller.Send("x"));
  ASSERT_TRUE(CallerGets("Quit To BBS"));
  ASSERT_TRUE(caller.Send("Q"));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(SysopTerminalGivenBack());
}

struct FatalCase {
  const char* name;
  std::vector<std::string> parameters;
  std::string message;  // code page 437
};
void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.name; }

class FatalStart : public SysopTerminal, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalStart, MessageAfterTwoBeepsOnTheSysopsTerminalAndExitCodeZero) {
  const FatalCase& c = GetParam();
  WriteDropFile(38400, true);
  Start(c.parameters);
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_NE(sysop.received.find(Cp437ToUtf8("\x07\x07" + c.message)), std::string::npos)
      << "the terminal got \"" << Printable(sysop.received) << "\"";
  EXPECT_TRUE(SettingsAre(sysop.slave, sysopBefore));
  EXPECT_EQ(caller.received, "") << "the caller got something";
}

INSTANTIATE_TEST_SUITE_P(
    Sysop, FatalStart,
    ::testing::Values(
        FatalCase{"NoParameter", {}, "\xfe ERROR: Config file name not specified on command line!"},
        FatalCase{"MissingConfiguration",
                  {"NOSUCH.CFG"},
                  "\xfe ERROR: Unable to open file 'NOSUCH.CFG'!"},
        FatalCase{
            "InterruptOutOfRange", {"TARVEX.CFG", "16"}, "\xfe ERROR: Invalid Nonstandard IRQ!"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
