// The built TVSETUP as the sysop runs it: in a terminal of 80 x 25 (a pty with TERM=xterm that
// the test reads and types on, the program's controlling terminal), in the door's directory,
// where it writes TARVEX.CFG.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_door.h"
#include "e2e/xterm_screen.h"

namespace tarvex {
namespace {

using namespace e2e;

// Upper limits in milliseconds: kWaitMs is the default wait for a text on the screen, kEndMs the
// wait for TVSETUP to exit.
constexpr int kWaitMs = 10000;
constexpr int kEndMs = 5000;
// Setting private mode 1049 switches an xterm to its alternate screen, and resetting it goes back
// to the normal one. Both strings start with the ESC byte.
constexpr const char* kEnterAlternateScreen = "\x1b[?1049h";
constexpr const char* kLeaveAlternateScreen = "\x1b[?1049l";

// The characters of a screen row from a column on (both from 1), as UTF-8.
std::string Columns(const std::string& row, int column, int count) {
  std::string text;
  // Counts characters, not bytes, and takes one cell per character, so a row with double-width or
  // combining characters would be cut at the wrong place.
  int at = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    // A UTF-8 continuation byte has the form 10xxxxxx. In "│" (E2 94 82) E2 & C0 gives C0 and
    // starts a character, while 94 and 82 give 80 and belong to the one before.
    const bool lead = (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
    if (lead) ++at;
    // Stopping at the lead byte of the first character past the range leaves the last wanted
    // character with all its bytes. A row that ends earlier gives a shorter text, or an empty one.
    if (at >= column + count) break;
    if (at >= column) text.push_back(row[i]);
  }
  return text;
}

// The box line "─" takes three bytes in UTF-8, so the std::string(count, char) constructor cannot
// repeat it. A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Runs TVSETUP on a second terminal of its own, while the pty inherited from PtyDoorTest stays
// free for the door. A test calls StartSetup, waits with Shows before it types, takes ExitCode,
// and then looks at the files and the terminal.
class SetupTerminal : public PtyDoorTest {
 protected:
  Pty sysop;  // the sysop's terminal
  termios before{};
  XtermScreen screen{25, 80};
  // How many bytes of sysop.received the screen has already taken. Whoever clears sysop.received
  // after the screen was fed must set this back to 0 as well, or substr(fed) skips new output or
  // throws when fed lies past the end.
  std::size_t fed = 0;
  ChildProcess setup;

  void SetUp() override {
    PtyDoorTest::SetUp();
    // Each test starts without a configuration and writes one itself where it needs an old file. A
    // file that is not there makes remove return false, not throw.
    std::filesystem::remove(directory + "/TARVEX.CFG");
    ASSERT_TRUE(sysop.Open(25, 80));
    MakeCooked(sysop.slave);
    // Taken after MakeCooked, since these are the settings TerminalGivenBack expects to find again
    // when the program has ended.
    ASSERT_EQ(tcgetattr(sysop.slave, &before), 0);
  }

  std::string Config() const { return directory + "/TARVEX.CFG"; }
  // Standard error goes beside the directory, so that the directory holds only what TVSETUP
  // leaves there.
  std::string Log() const { return directory + ".log"; }

  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw when the test never made a log.
    std::filesystem::remove(Log(), ignored);
    PtyDoorTest::TearDown();
  }

  // Starts TVSETUP in the directory; a file size limit stands in for a disk that fills up.
  void StartSetup(rlim_t fileSizeLimit = RLIM_INFINITY, const std::vector<std::string>& added = {}) {
    const std::string program = std::string(TARVEX_BINARY_DIR) + "/TVSETUP";
    std::vector<std::string> arguments{"TVSETUP"};
    std::vector<std::string> variables = DoorEnvironment({"TERM=xterm", "LANG=C.UTF-8"});
    // Must come before Pointers builds the list for execve, or the added variables would not reach
    // the program.
    variables.insert(variables.end(), added.begin(), added.end());
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(variables);
    const std::string log = Log();
    // The strings and pointer lists are made before the fork, so the child has little left to do
    // but take the terminal, set the limit and become TVSETUP.
    setup.pid = fork();
    ASSERT_GE(setup.pid, 0);
    if (setup.pid == 0) {
      TakeSysopTerminal(sysop.slave, directory, log);
      // Set in the child, so the test process can still write files of any size. Both the limit
      // and an ignored signal outlast execve; without SIG_IGN the signal would kill TVSETUP before
      // it could report the error.
      if (fileSizeLimit != RLIM_INFINITY) {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      execve(program.c_str(), argv.data(), envp.data());
      // Reached when execve fails. _exit keeps the child from running the test program's exit
      // handlers, and 127 is the code shells use for a command that could not be run.
      _exit(127);
    }
  }

  void FeedScreen() {
    sysop.Drain();
    // Passes on only the bytes that came since the last call, since feeding the old ones again
    // would draw them a second time. With nothing new, substr(fed) is empty.
    screen.Feed(sysop.received.substr(fed));
    fed = sysop.received.size();
  }

  // The screen shows the text from (column, row).
  ::testing::AssertionResult Shows(int column, int row, const std::string& text, int ms = kWaitMs) {
    auto shown = [&] {
      FeedScreen();
      // The size in bytes serves as the number of columns. That is never too few, because a
      // character has at least one byte, and find(text) == 0 then asks only that the cells begin
      // with the text. Trailing spaces in the text are therefore checked as blank cells.
      return Columns(screen.Row(row), column, int(text.size())).find(text) == 0;
    };
    if (PumpUntil({&sysop}, ms, shown)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen did not show \"" << text << "\" at ("
                                         << column << ", " << row << "); it shows:\n"
                                         << screen.All() << "standard error: " << ReadText(Log());
  }

  // A failed ASSERT here returns from Type, not from the test that called it; the test goes on
  // with the failure recorded.
  void Type(const std::string& keys) { ASSERT_TRUE(sysop.Send(keys)); }

  // Hides PtyDoorTest::ExitCode, which waits for the door. A test that needs the door's code must
  // name the base class.
  int ExitCode() { return setup.ExitCode({&sysop}, kEndMs); }

  ::testing::AssertionResult TerminalGivenBack() {
    ::testing::AssertionResult settings = SettingsAre(sysop.slave, before);
    if (!settings) return settings;
    // The last switch decides: entered at 40 and left at 900 passes, entered at 40 with no leave,
    // or with the last leave at 10, fails. A program that never entered the alternate screen
    // passes too.
    const std::size_t entered = sysop.received.rfind(kEnterAlternateScreen);
    const std::size_t left = sysop.received.rfind(kLeaveAlternateScreen);
    if (entered != std::string::npos && (left == std::string::npos || left < entered))
      return ::testing::AssertionFailure() << "the alternate screen was not left";
    return ::testing::AssertionSuccess();
  }

  // What the program drew stays where it was drawn: it never switched to the alternate screen
  // or back.
  ::testing::AssertionResult NormalScreenOnly() {
    // The message prints the sequence from its second byte on, so that without the ESC it shows as
    // text and does not switch the terminal of whoever reads the test output.
    for (const char* sequence : {kEnterAlternateScreen, kLeaveAlternateScreen})
      if (sysop.received.find(sequence) != std::string::npos)
        return ::testing::AssertionFailure() << "the alternate screen was switched ("
                                             << sequence + 1 << ")";
    return ::testing::AssertionSuccess();
  }

  // Only TARVEX.CFG (if there was one) and the drop file: no work file was left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      names.push_back(entry.path().filename().string());
    // A directory iterator gives names in no fixed order, so they are sorted to compare with a
    // list. Subfolders are named but not entered.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Answers(const std::vector<std::string>& answers) {
    std::string keys;
    // Each answer ends with the CR that the Enter key sends: {"gap", "no"} becomes "gap\rno\r",
    // and an empty answer is a lone "\r".
    for (const std::string& answer : answers) keys += answer + "\r";
    return keys;
  }
};

// The two lines of a question, as they stand from column 18 on in rows 11 and 12 of the panel.
// Spaces at their ends are part of the test: they show that a longer text before them was
// overwritten.
struct QuestionRows {
  std::string row11;
  std::string row12;
};

TEST_F(SetupTerminal, PanelAndQuestionsStandAtTheirCellsAndTheAnswersBecomeTheConfiguration) {
  StartSetup();
  // The first screen is whole once the bottom of the panel is there and the cursor waits in the
  // answer field.
  ASSERT_TRUE(PumpUntil({&sysop}, kWaitMs, [&] {
    FeedScreen();
    // The lower right corner is at 15 + 1 + 50 = 66. In row 7 "│ │ »»" fills columns 15 to 20, so
    // the answer field starts at 21.
    return Columns(screen.Row(17), 66, 1) == "┘" && screen.CursorRow() == 7 &&
           screen.CursorColumn() == 21;
  })) << screen.All();
  const std::string line = "─";
  // Each text is 52 characters wide: 1 + 50 + 1 for the outer border, 3 + 46 + 3 for the inner
  // boxes, 6 + 43 + 3 for the answer row.
  const struct {
    int row;
    std::string cells;  // columns 15 to 66
  } frame[] = {
      {5, "┌" + Repeat(line, 50) + "┐"},
      {6, "│ ┌" + Repeat(line, 46) + "┐ │"},
      {7, "│ │ »»" + std::string(43, ' ') + "│ │"},
      {8, "│ └" + Repeat(line, 46) + "┘ │"},
      {9, "│                   TARVEX Setup                   │"},
      {10, "│ ┌" + Repeat(line, 46) + "┐ │"},
      {16, "│ └" + Repeat(line, 46) + "┘ │"},
      {17, "└" + Repeat(line, 50) + "┘"},
  };
  for (const auto& expected : frame)
    EXPECT_EQ(Columns(screen.Row(expected.row), 15, 52), expected.cells) << expected.row;
  // What stands inside rows 11 to 15 changes with the question, so here only the sides of the two
  // boxes are compared, at columns 15 to 17 and 64 to 66.
  for (int row = 11; row <= 15; ++row) {
    EXPECT_EQ(Columns(screen.Row(row), 15, 3), "│ │") << row;
    EXPECT_EQ(Columns(screen.Row(row), 64, 3), "│ │") << row;
  }

  const QuestionRows questions[] = {
      {"Enter abbreviation for your BBS software", "from the following :"},
      {"Enter path to the door data file(s)     ", "Example : the following :"},
      {"Enter Your BBS Name                      ", "Example :                             "},
      {"Enter Your Name         ", "Example :                             "},
      {"Enter locked baud rate (0 if not locked)", "Example :                             "},
      {" Enter Sysop Security Level Must Be The ", "Same As The Security Level On The BBS. "},
      {" Enter The Name of the Download Program", "Used must be DSZ.EXE or GSZ.EXE       "},
      {"Allow download's over users  time limit", std::string(40, ' ')},
  };
  // Chosen to differ from what the file must hold: "wc" is written as GAP, "GSZ.exe" and "yes" in
  // capitals, while the path and the names keep their case.
  const std::vector<std::string> answers = {"wc",   "/bbs/Node1", "My BBS",  "Jane Sysop",
                                            "0",    "1000",       "GSZ.exe", "yes"};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    ASSERT_TRUE(Shows(18, 11, questions[i].row11)) << "question " << i + 1;
    EXPECT_TRUE(Shows(18, 12, questions[i].row12)) << "question " << i + 1;
    if (i == 1) {
      EXPECT_TRUE(Shows(18, 14, "S:\\WC40\\WCWORK\\NODE1      "));
    }
    // The field was wiped after the answer before.
    EXPECT_TRUE(Shows(21, 7, std::string(20, ' '))) << "question " << i + 1;
    // Typed without Enter first, because Enter wipes the field and the echo of the answer could
    // then be missed.
    Type(answers[i]);
    ASSERT_TRUE(Shows(21, 7, answers[i]));
    Type("\r");
  }
  ASSERT_EQ(ExitCode(), 0) << ReadText(Log());
  EXPECT_EQ(ReadText(Config()),
            "GAP\r\n/bbs/Node1\r\nMy BBS\r\nJane Sysop\r\n0\r\n1000\r\nGSZ.EXE\r\nYES\r\n");

  // The terminal given back still shows the panel with its closing texts, and nothing else
  // was written after it: the texts are not repeated below it.
  FeedScreen();
  EXPECT_FALSE(screen.OnAlternateScreen());
  EXPECT_TRUE(Shows(35, 9, "TARVEX Setup"));
  EXPECT_EQ(Columns(screen.Row(11), 18, 44), "Configuration is now complete, to run TARVEX");
  EXPECT_EQ(Columns(screen.Row(12), 18, 47), "locally, type TARVEX10 TARVEX.CFG /L. To run as");
  EXPECT_EQ(Columns(screen.Row(13), 18, 46), "a Door, use TARVEX10 TARVEX.CFG as the command");
  // The blanks after "line." and the blank row 15 show that nothing from the questions is left
  // behind the closing texts.
  EXPECT_EQ(Columns(screen.Row(14), 18, 38), "line.                                 ");
  EXPECT_EQ(Columns(screen.Row(15), 18, 36), std::string(36, ' '));
  // The field keeps the last answer as it was typed, in small letters, though the file holds YES.
  EXPECT_EQ(Columns(screen.Row(7), 21, 4), "yes ");
  const std::string all = screen.All();
  // The first and the last place found are the same when the text occurs once. They would also
  // agree if it were missing, but the check of row 12 above rules that out.
  EXPECT_EQ(all.find("locally, type TARVEX10"), all.rfind("locally, type TARVEX10")) << all;
  EXPECT_TRUE(NormalScreenOnly());
  EXPECT_TRUE(TerminalGivenBack());
}

// The keys for all eight questions and the whole file they must produce.
struct AnswersCase {
  const char* name;
  std::string keys;
  std::string config;
};
// Google Test uses this to print the parameter by its name instead of as raw bytes.
void PrintTo(const AnswersCase& c, std::ostream* out) { *out << c.name; }

class SetupAnswers : public SetupTerminal, public ::testing::WithParamInterface<AnswersCase> {};

TEST_P(SetupAnswers, TypedAnswersAreWrittenAsTheyShouldBe) {
  StartSetup();
  ASSERT_TRUE(Shows(35, 9, "TARVEX Setup"));
  // All keys go out at once, without waiting for each question, so the case also needs TVSETUP to
  // keep what was typed ahead.
  Type(GetParam().keys);
  ASSERT_EQ(ExitCode(), 0) << ReadText(Log());
  EXPECT_EQ(ReadText(Config()), GetParam().config);
}

// 3 + 120 + 7 = 130 characters. The first 126 end after "def", so the expected text shows exactly
// where the answer is cut.
const std::string kLong130 = "Abc" + std::string(120, 'x') + "defghij";

// In the editing case "pcbx" loses its x and is written as PCB, "/tmp/oops" is dropped whole
// before the second path, and three spaces stay an answer of three spaces. In "\x1b/bbs" the slash
// ends the hex escape; a hex digit there would be read as part of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupAnswers,
    ::testing::Values(
        AnswersCase{"EightEntersWriteEightEmptyLines", "\r\r\r\r\r\r\r\r",
                    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
        AnswersCase{"AnAnswerOf130CharactersKeepsItsFirst126", "\r\r" + kLong130 + "\r\r\r\r\r\r",
                    "\r\n\r\n" + kLong130.substr(0, 126) + "\r\n\r\n\r\n\r\n\r\n\r\n"},
        // Backspace (DEL from the terminal) removes a character, Escape the whole line.
        AnswersCase{"BackspaceAndEscapeEditTheAnswer",
                    "pcbx\x7f\r/tmp/oops\x1b/bbs/node2\r   \r\r\r\r\r\r",
                    "PCB\r\n/bbs/node2\r\n   \r\n\r\n\r\n\r\n\r\n\r\n"}),
    [](const ::testing::TestParamInfo<AnswersCase>& info) { return std::string(info.param.name); });

TEST_F(SetupTerminal, RunningItTwiceReplacesTheFileAndKeepsItsPermissions) {
  StartSetup();
  ASSERT_TRUE(Shows(35, 9, "TARVEX Setup"));
  Type(Answers({"rbbs", "/bbs/node3", "A Long Board Name", "Sysop", "38400", "250", "dsz.exe",
                "no"}));
  ASSERT_EQ(ExitCode(), 0);
  // Set to 0600 by hand, so that the second run has a mode to keep that the test itself chose.
  ASSERT_EQ(chmod(Config().c_str(), 0600), 0);

  // The count, the received bytes and the screen are reset together. Otherwise Shows could find
  // the title of the first run and the keys would go out before the second run is ready.
  fed = 0;
  sysop.received.clear();
  screen = XtermScreen(25, 80);
  StartSetup();
  ASSERT_TRUE(Shows(35, 9, "TARVEX Setup"));
  // Eight empty lines are shorter than the first configuration, so any rest of the old file would
  // show in the comparison.
  Type("\r\r\r\r\r\r\r\r");
  ASSERT_EQ(ExitCode(), 0);
  EXPECT_EQ(ReadText(Config()), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  struct stat info {};
  ASSERT_EQ(stat(Config().c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission bits with setuid, setgid and
  // sticky.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOR.SYS", "TARVEX.CFG"}));
}

TEST_F(SetupTerminal, AReadOnlyConfigurationEndsWithTheRunTimeErrorAndNoClosingTexts) {
  const std::string old = "GAP\r\n/bbs\r\nOld\r\nOld\r\n0\r\n100\r\nGSZ.EXE\r\nNO\r\n";
  WriteText(Config(), old);
  // Renaming a new file over this one needs write permission on the folder, not on the file, so a
  // read-only file is not protected by the rename itself.
  ASSERT_EQ(chmod(Config().c_str(), 0444), 0);
  StartSetup();
  ASSERT_TRUE(Shows(35, 9, "TARVEX Setup"));
  Type("\r\r\r\r\r\r\r\r");
  // The exit code is the error number, EACCES, which is the 13 in the message looked for below.
  EXPECT_EQ(ExitCode(), EACCES);
  EXPECT_EQ(ReadText(Config()), old);
  // Looks through all bytes received, not the screen, so a text that was drawn and then
  // overwritten would be found as well.
  EXPECT_EQ(sysop.received.find("Configuration is now complete"), std::string::npos);
  EXPECT_NE(ReadText(Log()).find("run-time error 13"), std::string::npos) << ReadText(Log());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOR.SYS", "TARVEX.CFG"}));
  EXPECT_TRUE(TerminalGivenBack());
}

TEST_F(SetupTerminal, ADiskThatFillsUpPartWayLeavesTheOldConfigurationAsItWas) {
  const std::string old = "GAP\r\n/bbs\r\nOld\r\nOld\r\n0\r\n100\r\nGSZ.EXE\r\nNO\r\n";
  WriteText(Config(), old);
  // The first two answers take 5 + 12 = 17 bytes with their line ends, so the limit of 20 is
  // passed within the third. The log is a regular file under the same limit, which is why its text
  // is not checked here.
  StartSetup(20);
  ASSERT_TRUE(Shows(35, 9, "TARVEX Setup"));
  Type(Answers({"gap", "/bbs/node1", "Midnight Modem", "Jane Sysop", "0", "1000", "GSZ.EXE",
                "NO"}));
  EXPECT_EQ(ExitCode(), EFBIG);
  EXPECT_EQ(ReadText(Config()), old);
  EXPECT_EQ(sysop.received.find("Configuration is now complete"), std::string::npos);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOR.SYS", "TARVEX.CFG"}));
  EXPECT_TRUE(TerminalGivenBack());
}

// Each step of writing the new file failing in turn, as a full or a failing disk makes it fail:
// the program ends with that error's code, the old file stays as it was and no work file is left.
TEST_F(SetupTerminal, AFailureAtAnyStepOfTheWriteLeavesTheOldConfigurationAsItWas) {
  const std::string old = "GAP\r\n/bbs\r\nOld\r\nOld\r\n0\r\n100\r\nGSZ.EXE\r\nNO\r\n";
  // Twelve runs, six steps with two errors each. The preloaded library learns from the variables
  // which step must fail and with which error.
  for (const char* step : {"create", "write", "permissions", "flush", "close", "rename"}) {
    for (int error : {ENOSPC, EIO}) {
      SCOPED_TRACE(std::string(step) + " fails with " + std::strerror(error));
      // Written anew for every run, so that each one starts from the same old file whatever the
      // run before did.
      WriteText(Config(), old);
      sysop.received.clear();
      fed = 0;
      screen = XtermScreen(25, 80);
      // AddressSanitizer stops a program when another library is loaded ahead of its runtime,
      // which LD_PRELOAD does; verify_asan_link_order=0 turns that check off. A build without the
      // sanitizer ignores the variable.
      StartSetup(RLIM_INFINITY, {std::string("LD_PRELOAD=") + TARVEX_FAIL_CALLS,
                                 std::string("TARVEX_FAIL_STEP=") + step,
                                 "TARVEX_FAIL_ERRNO=" + std::to_string(error),
                                 "ASAN_OPTIONS=verify_asan_link_order=0:halt_on_error=1"});
      ASSERT_TRUE(Shows(35, 9, "TARVEX Setup"));
      Type(Answers({"wc", "/bbs/node1", "My BBS", "Jane Sysop", "0", "1000", "GSZ.EXE", "NO"}));
      EXPECT_EQ(ExitCode(), error) << ReadText(Log());
      EXPECT_EQ(ReadText(Config()), old);
      EXPECT_EQ(sysop.received.find("Configuration is now complete"), std::string::npos);
      EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOR.SYS", "TARVEX.CFG"}));
      EXPECT_TRUE(TerminalGivenBack());
    }
  }
}

// Without a usable curses library no question can be asked: the program says why and writes
// nothing.
TEST_F(SetupTerminal, WithoutCursesNothingIsAskedAndTheOldConfigurationStays) {
  const std::string old = "GAP\r\n/bbs\r\nOld\r\nOld\r\n0\r\n100\r\nGSZ.EXE\r\nNO\r\n";
  WriteText(Config(), old);
  for (const char* step : {"load-curses", "curses-calls"}) {
    SCOPED_TRACE(step);
    // The count in fed needs no reset here, because this test never feeds the screen.
    sysop.received.clear();
    StartSetup(RLIM_INFINITY, {std::string("LD_PRELOAD=") + TARVEX_FAIL_CALLS,
                               std::string("TARVEX_FAIL_STEP=") + step,
                               "ASAN_OPTIONS=verify_asan_link_order=0:halt_on_error=1"});
    EXPECT_EQ(ExitCode(), 1);
    const std::string errors = ReadText(Log());
    // Position 0 means the message must open the log; the space after the library name leaves room
    // for a reason that the test does not fix. The line feeds in the next check make the second
    // message a line of its own.
    EXPECT_EQ(errors.find("Tarvex: no local screen: libncursesw.so.6 "), 0u) << errors;
    EXPECT_NE(errors.find("\nTVSETUP: TARVEX.CFG was not written.\n"), std::string::npos) << errors;
    EXPECT_EQ(ReadText(Config()), old);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOR.SYS", "TARVEX.CFG"}));
    EXPECT_TRUE(TerminalGivenBack());
  }
}

// Ctrl+C arrives as a typed byte, the two signals go straight to the process, and closing the
// master takes the terminal itself away.
enum class EarlyEnd { CtrlC, HangUpSignal, TerminateSignal, TerminalClosed };

// Indexed by the value of the enum, so the names must stay in its order. They become parts of test
// names and may hold only letters, digits and underscores.
const char* const kEarlyEndNames[] = {"CtrlC", "HangUpSignal", "TerminateSignal", "TerminalClosed"};
void PrintTo(EarlyEnd end, std::ostream* out) { *out << kEarlyEndNames[int(end)]; }
std::string EarlyEndName(const ::testing::TestParamInfo<EarlyEnd>& info) {
  return kEarlyEndNames[int(info.param)];
}

class SetupEndedEarly : public SetupTerminal, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(SetupEndedEarly, LeavesTheOldConfigurationUntouchedAndTheTerminalAsItWas) {
  const std::string old = "WWIV\r\n/bbs\r\nOld\r\nOld\r\n0\r\n100\r\nDSZ.EXE\r\nYES\r\n";
  WriteText(Config(), old);
  StartSetup();
  ASSERT_TRUE(Shows(35, 9, "TARVEX Setup"));
  Type("pcb\r/bbs/node1\r");
  // Two answers have been accepted by now and the third question is open, so the end comes with
  // the configuration half entered.
  ASSERT_TRUE(Shows(18, 11, "Enter Your BBS Name"));
  switch (GetParam()) {
    case EarlyEnd::CtrlC:
      Type("\x03");
      break;
    case EarlyEnd::HangUpSignal:
      kill(setup.pid, SIGHUP);
      break;
    case EarlyEnd::TerminateSignal:
      kill(setup.pid, SIGTERM);
      break;
    case EarlyEnd::TerminalClosed:
      // With the master closed the kernel hangs up the slave: the session that has it as
      // controlling terminal gets SIGHUP, and reading from it no longer gives keys.
      sysop.CloseMaster();
      break;
  }
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_EQ(ReadText(Config()), old);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOR.SYS", "TARVEX.CFG"}));
  // A closed terminal has no settings left to look at.
  if (GetParam() != EarlyEnd::TerminalClosed) {
    EXPECT_TRUE(NormalScreenOnly());
    EXPECT_TRUE(TerminalGivenBack());
    EXPECT_NE(ReadText(Log()).find("TARVEX.CFG was not written"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, SetupEndedEarly,
                         ::testing::Values(EarlyEnd::CtrlC, EarlyEnd::HangUpSignal,
                                           EarlyEnd::TerminateSignal, EarlyEnd::TerminalClosed),
                         EarlyEndName);

TEST_F(SetupTerminal, WithoutATerminalItSaysSoAndWritesNothing) {
  // Standard input from /dev/null, then standard output into a file, the other a terminal.
  for (bool inputIsTerminal : {false, true}) {
    const std::string out = Log() + ".out";
    // StartSetup always gives the program a terminal, so this test starts its own child and
    // chooses descriptors 0 and 1 itself.
    ChildProcess child;
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
      // A code of its own tells a failed chdir from the expected 1 and from the 127 of a failed
      // exec.
      if (chdir(directory.c_str()) != 0) _exit(120);
      int nullFd = open("/dev/null", O_RDWR);
      int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int logFd = open(Log().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // One of the two is always a terminal: first /dev/null and the terminal, then the terminal
      // and a file. TVSETUP must therefore check both.
      dup2(inputIsTerminal ? sysop.slave : nullFd, 0);
      dup2(inputIsTerminal ? outFd : sysop.slave, 1);
      dup2(logFd, 2);
      std::string program = std::string(TARVEX_BINARY_DIR) + "/TVSETUP";
      execl(program.c_str(), "TVSETUP", static_cast<char*>(nullptr));
      _exit(127);
    }
    EXPECT_EQ(child.ExitCode({&sysop}, kEndMs), 1) << inputIsTerminal;
    EXPECT_NE(ReadText(Log()).find("must be a terminal"), std::string::npos) << ReadText(Log());
    // The file for standard output lies beside the directory, like the log, so DOOR.SYS is the one
    // name expected.
    EXPECT_EQ(Entries(), std::vector<std::string>{"DOOR.SYS"});
    std::filesystem::remove(out);
  }
}

// TARVEX.CFG as a symbolic link in the door directory, made a shared folder of the given mode
// and owner, to keep/REAL.CFG; the link's owner as given. Root gives the files away.
struct LinkCase {
  const char* name;
  mode_t folderMode;
  uid_t folderOwner;
  uid_t linkOwner;
  bool followed;
};
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

// The links are given away by number, so the last two users need no account on the system.
constexpr uid_t kRoot = 0;
constexpr uid_t kOther = 65534;  // nobody
constexpr uid_t kThird = 65533;

class SetupLinkedConfiguration : public SetupTerminal,
                                 public ::testing::WithParamInterface<LinkCase> {
 protected:
  const std::string old = "GAP\r\n/bbs\r\nOld\r\nOld\r\n0\r\n100\r\nGSZ.EXE\r\nNO\r\n";

  std::string Target() const { return directory + "/keep/REAL.CFG"; }

  void Plant(mode_t folderMode, uid_t folderOwner, uid_t linkOwner) {
    std::filesystem::create_directories(directory + "/keep");
    WriteText(Target(), old);
    // The target is relative and resolved from the folder the link is in. ExpectUntouched compares
    // it with this same text.
    ASSERT_EQ(symlink("keep/REAL.CFG", Config().c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and change REAL.CFG.
    ASSERT_EQ(lchown(Config().c_str(), linkOwner, linkOwner), 0);
    ASSERT_EQ(chown(directory.c_str(), folderOwner, folderOwner), 0);
    // chmod sets the mode exactly, whatever the umask of the test is.
    ASSERT_EQ(chmod(directory.c_str(), folderMode), 0);
  }

  // The link is still the one planted, to the same file, which still holds the old text.
  void ExpectUntouched(uid_t linkOwner) {
    // lstat describes the link, where stat would describe REAL.CFG. A link replaced by a plain
    // file would fail the S_ISLNK check.
    struct stat link {};
    ASSERT_EQ(lstat(Config().c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(link.st_uid, linkOwner);
    EXPECT_EQ(std::filesystem::read_symlink(Config()).string(), "keep/REAL.CFG");
    EXPECT_EQ(ReadText(Target()), old);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOR.SYS", "TARVEX.CFG", "keep"}));
    // The one entry is REAL.CFG itself: no work file was left beside the target either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory + "/keep"),
                            std::filesystem::directory_iterator()),
              1);
  }
};

// The rule of the kernel's fs.protected_symlinks, whatever the system's setting: a link in a
// sticky folder anyone may write to is followed only when the user running TVSETUP or the
// folder's owner owns it. A refused link is reported before any question is asked.
TEST_P(SetupLinkedConfiguration, IsFollowedOnlyWhereTheStickyFolderRuleAllows) {
  if (geteuid() != kRoot) GTEST_SKIP() << "giving a link to another user needs root";
  const LinkCase& c = GetParam();
  Plant(c.folderMode, c.folderOwner, c.linkOwner);
  StartSetup();
  if (!c.followed) {
    // No keys are typed, since the program must refuse and end before it asks anything.
    EXPECT_EQ(ExitCode(), EACCES);
    EXPECT_NE(ReadText(Log()).find("TARVEX.CFG is a symbolic link in a folder anyone may write"),
              std::string::npos)
        << ReadText(Log());
    EXPECT_EQ(sysop.received.find("TARVEX Setup"), std::string::npos) << "no question asked";
    ExpectUntouched(c.linkOwner);
    EXPECT_TRUE(TerminalGivenBack());
    return;
  }
  ASSERT_TRUE(Shows(35, 9, "TARVEX Setup"));
  Type(Answers({"gap", "/bbs/node1", "My BBS", "Jane Sysop", "0", "1000", "GSZ.EXE", "NO"}));
  ASSERT_EQ(ExitCode(), 0) << ReadText(Log());
  // The new text is in the file the link leads to and the link is still there, so the replace
  // happens at the target and not at the name TARVEX.CFG.
  EXPECT_EQ(ReadText(Target()),
            "GAP\r\n/bbs/node1\r\nMy BBS\r\nJane Sysop\r\n0\r\n1000\r\nGSZ.EXE\r\nNO\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(Config()));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DOOR.SYS", "TARVEX.CFG", "keep"}));
}

// The rule applies when both the sticky bit (01000) and write for others (0002) are set. 01777 has
// both; 0777 lacks the first and 01755 the second, so there a link of any owner is followed. The
// runner is root in these cases, hence kRoot for the runner's own link.
INSTANTIATE_TEST_SUITE_P(
    Folders, SetupLinkedConfiguration,
    ::testing::Values(
        LinkCase{"AnotherUsersLinkInAStickyFolderAnyoneWrites", 01777, kRoot, kOther, false},
        LinkCase{"AThirdUsersLinkInAnotherUsersStickyFolder", 01777, kOther, kThird, false},
        LinkCase{"TheRunnersOwnLinkInAStickyFolder", 01777, kOther, kRoot, true},
        LinkCase{"TheFolderOwnersLinkInAStickyFolder", 01777, kOther, kOther, true},
        LinkCase{"AnotherUsersLinkInAFolderAnyoneWritesWithoutTheStickyBit", 0777, kRoot, kOther,
                 true},
        LinkCase{"AnotherUsersLinkInAStickyFolderOnlyItsOwnerWrites", 01755, kRoot, kOther,
                 true}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The link may be given away while the sysop answers: it is looked at again before the replace.
TEST_F(SetupLinkedConfiguration, ALinkGivenToAnotherUserDuringTheQuestionsIsNotFollowed) {
  if (geteuid() != kRoot) GTEST_SKIP() << "giving a link to another user needs root";
  // At the start the link belongs to root, who runs the program, so the check before the questions
  // lets it pass.
  Plant(01777, kRoot, kRoot);
  StartSetup();
  ASSERT_TRUE(Shows(35, 9, "TARVEX Setup"));
  Type(Answers({"gap", "/bbs/node1", "My BBS", "Jane Sysop", "0", "1000", "GSZ.EXE"}));
  // Seven answers are in and the eighth question waits, so the owner changes after the first check
  // and before the write that the last answer sets off.
  ASSERT_TRUE(Shows(18, 11, "Allow download's over users  time limit"));
  ASSERT_EQ(lchown(Config().c_str(), kOther, kOther), 0);
  Type("NO\r");
  EXPECT_EQ(ExitCode(), EACCES);
  EXPECT_NE(ReadText(Log()).find("TARVEX.CFG is a symbolic link"), std::string::npos)
      << ReadText(Log());
  EXPECT_EQ(sysop.received.find("Configuration is now complete"), std::string::npos);
  ExpectUntouched(kOther);
  EXPECT_TRUE(TerminalGivenBack());
}

TEST_F(SetupTerminal, TheDoorStartsWithTheFileItWrites) {
  StartSetup();
  ASSERT_TRUE(Shows(35, 9, "TARVEX Setup"));
  // The second answer is the test's own directory, where the door then runs with the file just
  // written.
  Type(Answers({"gap", directory, "Test BBS", "Test Sysop", "0", "1000", "dsz.exe", "no"}));
  ASSERT_EQ(ExitCode(), 0);
  StartDoor(false);
  // Expect and Send work on the door's pty from PtyDoorTest, not on the sysop's terminal that
  // Shows and Type use.
  ASSERT_TRUE(Expect("Press Any Key"));
  Send("x");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("Q");
  EXPECT_EQ(PtyDoorTest::ExitCode(5000), 0);
}

}  // namespace
}  // namespace tarvex
