// The built TARVEX10 with a caller on a pseudo-terminal: the test plays the caller on the
// master side, the door has the slave as its COM1 (by device path, or as its own standard input
// and output).
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "door/title_screen.h"
#include "e2e/pty_door.h"

namespace tarvex {
namespace {

using e2e::MakeCooked;

std::string AnsiTitle() {
  std::string title;
  for (const std::string& text : AnsiTitleTexts()) title += text;
  return title;
}

enum class LineKind { Device, Stdio };

// The door's line on a pty that has the settings a BBS leaves, which the door must restore.
class DoorOnPty : public e2e::PtyDoorTest {
 protected:
  termios cooked{};

  void SetUp() override {
    PtyDoorTest::SetUp();
    if (HasFatalFailure()) return;
    MakeCooked(slave);
    ASSERT_EQ(tcgetattr(slave, &cooked), 0);
  }

  void Start(LineKind kind) { StartDoor(kind == LineKind::Stdio); }

  // The line as the door found it. A device the door opened and closed itself keeps HUPCL off,
  // so that its close leaves DTR raised and the BBS, not the door, hangs up.
  ::testing::AssertionResult SettingsRestored(LineKind kind = LineKind::Device) {
    termios want = cooked;
    if (kind == LineKind::Device) want.c_cflag &= ~tcflag_t(HUPCL);
    return e2e::SettingsAre(slave, want);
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
