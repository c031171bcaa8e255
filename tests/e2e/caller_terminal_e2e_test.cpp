// The built TARVEX10 as the caller's terminal shows it: the bytes the door sends on its pty line
// drawn by a VT100/xterm-rule screen and by a BBS-rule screen (ESC[2J homes the cursor there),
// with the door's CP437 as it is or, for a UTF-8 terminal, translated at the line.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "door/title_screen.h"
#include "e2e/pty_door.h"
#include "e2e/xterm_screen.h"

namespace tarvex {
namespace {

using e2e::XtermScreen;

constexpr int kRows = 25;
constexpr int kColumns = 80;

std::string Repeated(const std::string& text, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += text;
  return repeated;
}

class CallerTerminal : public e2e::PtyDoorTest {
 protected:
  void SetUp() override {
    PtyDoorTest::SetUp();
    if (HasFatalFailure()) return;
    WriteCatalogue();
  }

  // Nine files, so that the list has a second page.
  void WriteCatalogue() {
    std::string data(kRecordSize, '\0');
    for (int n = 1; n <= 9; ++n) {
      FileRecord record;
      record.recordNumber = n;
      record.name = "FILE0" + std::to_string(n) + ".ZIP";
      record.path = "files/" + record.name;
      record.size = "123456";
      record.date = "03/07/94";
      record.description[0] = "Description of file " + std::to_string(n);
      record.description[1] = "and its second line";
      RecordBytes bytes = EncodeRecord(record);
      data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    e2e::WriteText(directory + "/TARVEX.DAT", data);
  }

  // Up to the menu's prompt, whose "\xaf\xaf " a UTF-8 terminal gets as "»» ".
  void ToTheMenu(const std::string& promptEnd = "\xaf\xaf ",
                 const std::vector<std::string>& environment = {}) {
    StartDoor(false, "", environment);
    ASSERT_TRUE(Expect("[\x1b[32mPress Any Key", 10000));
    Send("x");
    ASSERT_TRUE(Expect("Quit To BBS"));
    ASSERT_TRUE(Expect(promptEnd));
  }

  // Everything the door has sent, drawn by a screen of each kind.
  XtermScreen Drawn(XtermScreen::ClearRule rule) const {
    XtermScreen screen(kRows, kColumns, rule);
    screen.Feed(received);
    return screen;
  }

  // The two screens show the same characters in the same places, and the row says what.
  void BothScreensShow(const std::string& what, int row, const std::string& text) {
    const XtermScreen vt100 = Drawn(XtermScreen::ClearRule::StaysPut);
    const XtermScreen bbs = Drawn(XtermScreen::ClearRule::Homes);
    EXPECT_EQ(vt100.All(), bbs.All()) << what;
    EXPECT_EQ(vt100.RowShowing(text), row) << what << ":\n" << vt100.All();
  }
};

TEST_F(CallerTerminal, MenuListAndInfoStandAtTheSamePlacesOnVt100AndBbsTerminals) {
  ToTheMenu();
  if (HasFatalFailure()) return;
  BothScreensShow("the menu", 1, "Tarvex v1.0");
  EXPECT_EQ(Drawn(XtermScreen::ClearRule::StaysPut).RowShowing("View Files"), 9);

  Send("V");
  ASSERT_TRUE(Expect("top"));
  ASSERT_TRUE(Expect(": "));
  BothScreensShow("the list page", 2, "[1] FILE01.ZIP");

  Send("C");
  ASSERT_TRUE(Expect("top"));
  ASSERT_TRUE(Expect(": "));
  BothScreensShow("the second page", 2, "[1] FILE08.ZIP");

  Send("I");
  ASSERT_TRUE(Expect("File Number : "));
  Send("2");
  ASSERT_TRUE(Expect("Continue"));
  ASSERT_TRUE(Expect("]"));
  BothScreensShow("the Info screen", 1, "********************************** File Info ****");
  EXPECT_EQ(Drawn(XtermScreen::ClearRule::StaysPut).RowShowing("Name:  FILE09.ZIP"), 2);

  Send("\r");
  ASSERT_TRUE(Expect("top"));
  Send("S");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("Q");
  EXPECT_EQ(ExitCode(5000), 0);
}

TEST_F(CallerTerminal, AUtf8TerminalShowsTheMenuBoxInItsOwnCharactersAndColumns) {
  ToTheMenu("»» ", {"TARVEX_CHARSET=utf8"});
  if (HasFatalFailure()) return;
  const XtermScreen screen = Drawn(XtermScreen::ClearRule::StaysPut);
  const std::string margin(19, ' ');
  EXPECT_EQ(screen.RowTrimmed(7), margin + Repeated("▄", 42)) << screen.All();
  EXPECT_EQ(screen.RowTrimmed(8), margin + "█" + std::string(40, ' ') + "█");
  EXPECT_EQ(screen.RowTrimmed(15), margin + Repeated("▀", 42));
  EXPECT_EQ(screen.RowTrimmed(16), std::string(37, ' ') + "»»");
  EXPECT_FALSE(screen.Shows("\uFFFD")) << "bytes that are not UTF-8 reached the terminal";

  // What the caller types in UTF-8 arrives as CP437: "é" is no menu key, "q" is.
  Send("é");
  Send("q");
  EXPECT_EQ(ExitCode(5000), 0);
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// The line as a BBS may hand it over: a pty by its path, a pty or a socket as an inherited
// descriptor, a socket on standard input and output.
struct FloodCase {
  const char* name;
  bool socket;
  bool onStdio;
  int inheritedFd;
};
void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class CallerFloods : public CallerTerminal, public ::testing::WithParamInterface<FloodCase> {
 protected:
  // The caller's end and the door's end of a socket in place of the pty.
  void UseSocket() {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    close(master);
    close(slave);
    master = ends[0];
    slave = ends[1];
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
};

// A caller floods the list page with keys (each "P" redraws the page) without reading, until
// the door's output and the caller's input fill the line both ways; then hangs up. The door keeps
// reading while its output waits, notices the hang-up there and ends.
TEST_P(CallerFloods, AFloodThenAHangUpEndsTheDoorWithinTwoSecondsAndLeavesTheCatalogue) {
  const FloodCase& c = GetParam();
  if (c.socket) UseSocket();
  if (HasFatalFailure()) return;
  inheritedLineFd = c.inheritedFd;
  const std::string catalogue = e2e::ReadText(directory + "/TARVEX.DAT");
  StartDoor(c.onStdio);
  ASSERT_TRUE(Expect("[\x1b[32mPress Any Key", 10000));
  Send("x");
  ASSERT_TRUE(Expect("Quit To BBS"));
  ASSERT_TRUE(Expect("\xaf\xaf "));
  Send("V");
  ASSERT_TRUE(Expect("top"));
  const std::string flood(4096, 'P');
  std::size_t sent = 0;
  const auto until = e2e::Clock::now() + std::chrono::seconds(3);
  while (sent < (1 << 20) && e2e::Clock::now() < until) {
    ssize_t n = write(master, flood.data(), flood.size());
    if (n > 0) sent += std::size_t(n);
    else usleep(1000);
  }
  close(master);
  master = -1;
  const auto hungUp = e2e::Clock::now();
  EXPECT_EQ(ExitCode(5000), 0);
  EXPECT_LT(e2e::Clock::now() - hungUp, std::chrono::milliseconds(2000));
  EXPECT_EQ(e2e::ReadText(directory + "/TARVEX.DAT"), catalogue);
}

INSTANTIATE_TEST_SUITE_P(Lines, CallerFloods,
                         ::testing::Values(FloodCase{"PtyByPath", false, false, -1},
                                           FloodCase{"PtyOnInheritedFd", false, false, 5},
                                           FloodCase{"SocketOnInheritedFd", true, false, 5},
                                           FloodCase{"SocketOnStdio", true, true, -1}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarvex
