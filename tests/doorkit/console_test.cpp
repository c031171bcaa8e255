/*
 * Checks how the door's output is drawn on the local screen and what of it reaches the caller.
 * LocalWrite feeds an interpreter of ANSI sequences and control bytes that works inside the window
 * of LocalScreen; the Door calls draw there and also send to the port when a caller is on line.
 * The interpreter keeps an unfinished sequence between calls, and screen, session and port are
 * global, so tests that draw reset them first. Tables check single rules, and pseudo-random text
 * compares whole writes with the same bytes given one by one.
 */
#include "doorkit/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "harness/fakes.h"
#include "harness/kit_ground.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

using namespace std::string_literals;

// Rows 24 and 25 lie below this window and hold the status rows.
constexpr int kWorkRows = 23;

// Puts the door's screen in place: the window of rows 1-23, every cell of it a '.' so that
// clearing and erasing show.
void PrepareScreen() {
  ResetScreen();
  ResetConsole();
  ScreenSetWindow(1, 1, kScreenColumns, kWorkRows);
  // 0x1E, yellow on blue, differs from the plain 7, so a reset colour or a cell cleared in the
  // wrong colour can be told apart.
  for (int row = 1; row <= kWorkRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      ScreenSetCell(column, row, Cell{'.', 0x1E});
}

struct PlacedCell {
  int column, row;
  Cell cell;
};

// The defaults describe a case in which nothing happens: start and expected end are both column 3,
// row 3, colour 0x1E, without a beep. A case names only what differs, in the order of the fields,
// as designated initializers demand.
struct InterpreterCase {
  const char* name;
  int startColumn = 3, startRow = 3;  // in the window
  std::uint8_t startAttribute = 0x1E;
  std::vector<std::string> writes;  // one LocalWrite each
  int column = 3, row = 3;          // cursor afterwards, in the window
  std::uint8_t attribute = 0x1E;
  std::vector<std::pair<int, std::string>> rows = {};  // row and the start of its text
  std::vector<PlacedCell> cells = {};
  int beeps = 0;
};

const std::string kBlankRow(kScreenColumns, ' ');
// After 300 zeros the 1 falls beyond the 255 bytes that are kept, so the parameter reads as 0 and
// the colour becomes 7. The rest up to the m is swallowed, and Z is the first character drawn.
const std::string kOverlong = "\x1b[" + std::string(300, '0') + "1mZ";

// A move to a place outside the window is dropped whole: from row 3, ESC[20B reaches row 23 and
// ESC[21B moves nothing. A sequence with an unknown final character vanishes, but an ESC with no [
// after it is drawn as a glyph, and the next byte is then taken for itself.
TEST(LocalPutChar, InterpretsSequencesAndControlBytesOnTheWindow) {
  // Row 261 keeps its low byte, 261 - 256 = 5. Parameter 65567 wraps to 65567 - 65536 = 31, red,
  // and turns 0x1E into 0x1C: red is 4 in an attribute, while the bright bit 8 and the blue
  // background stay. ESC[5;37;40m on 0x1E sets blink 0x80, white 7 and a black background and
  // keeps the 8, which makes 0x8F. Tab stops are columns 9, 17 and so on, so a tab in column 8 is
  // one blank wide.
  const InterpreterCase cases[] = {
      // Cursor position.
      {.name = "ESC[5;10H goes to row 5 column 10", .writes = {"\x1b[5;10H"}, .column = 10, .row = 5},
      {.name = "ESC[5H goes to row 5 column 1", .writes = {"\x1b[5H"}, .column = 1, .row = 5},
      {.name = "ESC[5;H does nothing", .writes = {"\x1b[5;H"}},
      {.name = "ESC[30;1H is outside the window", .writes = {"\x1b[30;1H"}},
      {.name = "ESC[0H names row 0, outside the window", .writes = {"\x1b[0H"}},
      {.name = "ESC[5;10;7H ignores the rest", .writes = {"\x1b[5;10;7H"}, .column = 10, .row = 5},
      {.name = "coordinates keep their low byte", .writes = {"\x1b[261;1H"}, .column = 1, .row = 5},
      {.name = "ESC[H homes", .writes = {"\x1b[H"}, .column = 1, .row = 1},
      {.name = "ESC[F homes", .writes = {"\x1b[F"}, .column = 1, .row = 1},
      {.name = "ESC[4;2F positions like H", .writes = {"\x1b[4;2F"}, .column = 2, .row = 4},
      // Relative moves: a target outside the window is ignored, never clipped.
      {.name = "ESC[3D in column 2 stays", .startColumn = 2, .writes = {"\x1b[3D"}, .column = 2},
      {.name = "ESC[2D from column 3", .writes = {"\x1b[2D"}, .column = 1},
      {.name = "ESC[2A", .writes = {"\x1b[2A"}, .row = 1},
      {.name = "ESC[20B to the bottom row", .writes = {"\x1b[20B"}, .row = 23},
      {.name = "ESC[21B past the bottom stays", .writes = {"\x1b[21B"}},
      {.name = "ESC[10C", .writes = {"\x1b[10C"}, .column = 13},
      {.name = "ESC[0C moves nothing", .writes = {"\x1b[0C"}},
      {.name = "moves by one", .writes = {"\x1b[A\x1b[C\x1b[C\x1b[B\x1b[B\x1b[D"}, .column = 4, .row = 4},
      {.name = "ESC[A on row 1 stays", .startRow = 1, .writes = {"\x1b[A"}, .row = 1},
      {.name = "ESC[s and ESC[u", .writes = {"\x1b[4;7H\x1b[s\x1b[10;10Hx\x1b[u"}, .column = 7, .row = 4},
      {.name = "ESC[u without ESC[s goes to 1,1", .writes = {"\x1b[u"}, .column = 1, .row = 1},
      // Erasing.
      {.name = "ESC[K clears to the end of the line", .writes = {"\x1b[K"},
       .rows = {{3, ".." + std::string(78, ' ')}, {4, "...."}}},
      {.name = "ESC[J is dropped", .writes = {"\x1b[J"}, .rows = {{1, "...."}}},
      {.name = "ESC[1J does nothing", .writes = {"\x1b[1J"}, .rows = {{1, "...."}}},
      {.name = "ESC[2J clears the window and homes", .writes = {"\x1b[2J"}, .column = 1, .row = 1,
       .rows = {{1, kBlankRow}, {23, kBlankRow}}, .cells = {{1, 1, Cell{' ', 0x1E}}}},
      {.name = "form feed clears the window", .writes = {"\x0c"}, .column = 1, .row = 1,
       .rows = {{3, kBlankRow}}},
      // Colour.
      {.name = "ESC[m is dropped", .writes = {"\x1b[m"}},
      {.name = "ESC[0m resets to 7", .writes = {"\x1b[0m"}, .attribute = 7},
      {.name = "ESC[1;31;44m from 7", .startAttribute = 7, .writes = {"\x1b[1;31;44m"}, .attribute = 0x1C},
      {.name = "ESC[5;37;40m keeps bright", .writes = {"\x1b[5;37;40m"}, .attribute = 0x8F},
      {.name = "ESC[1;m ends with a reset", .startAttribute = 4, .writes = {"\x1b[1;m"}, .attribute = 7},
      {.name = "unknown parameters change nothing", .writes = {"\x1b[2;38;48m"}},
      {.name = "parameters wrap at 16 bits", .writes = {"\x1b[65567m"}, .attribute = 0x1C},
      {.name = "an overlong sequence keeps its first 255 bytes", .writes = {kOverlong}, .column = 4,
       .attribute = 7, .cells = {{3, 3, Cell{'Z', 7}}}},
      // Dropped and broken sequences.
      {.name = "unknown final character drops the sequence", .writes = {"\x1b[5zQ"}, .column = 4,
       .rows = {{3, "..Q."}}},
      {.name = "ESC[; drops the sequence, the rest is text", .writes = {"\x1b[;5HQ"}, .column = 6,
       .rows = {{3, "..5HQ."}}},
      {.name = "ESC x shows the ESC glyph and x", .writes = {"\x1bx"}, .column = 5,
       .rows = {{3, "..\x1bx."}}},
      {.name = "ESC ESC shows one glyph and starts again", .writes = {"\x1b\x1b[5;10H"}, .column = 10,
       .row = 5, .rows = {{3, "..\x1b."}}},
      {.name = "ESC then tab: glyph, then the tab", .writes = {"\x1b\t"}, .column = 9,
       .rows = {{3, "..\x1b     ."}}},
      {.name = "a sequence split over three writes", .writes = {"\x1b", "[5;1", "0H"}, .column = 10,
       .row = 5},
      {.name = "a colour split over two writes", .startAttribute = 7, .writes = {"\x1b[1;3", "1;44m"},
       .attribute = 0x1C},
      // Control bytes outside sequences.
      {.name = "backspace in column 1 does nothing", .startColumn = 1, .writes = {"\x08"}, .column = 1,
       .rows = {{3, "...."}}},
      {.name = "backspace rubs out the character on the left", .writes = {"\x08"}, .column = 2,
       .rows = {{3, ". .."}}},
      {.name = "delete rubs out like backspace", .writes = {"\x7f"}, .column = 2, .rows = {{3, ". .."}}},
      {.name = "tab in column 1 writes 8 spaces", .startColumn = 1, .writes = {"\t"}, .column = 9,
       .rows = {{3, "        ."}}},
      {.name = "tab in column 8 goes to 9", .startColumn = 8, .writes = {"\t"}, .column = 9},
      {.name = "tab in column 9 goes to 17", .startColumn = 9, .writes = {"\t"}, .column = 17},
      {.name = "NUL is ignored", .writes = {"\0"s}, .rows = {{3, "...."}}},
      {.name = "other control bytes show as glyphs", .writes = {"\x01\x1a"}, .column = 5,
       .rows = {{3, "..\x01\x1a."}}},
      {.name = "CR LF", .writes = {"ab\r\n"}, .column = 1, .row = 4, .rows = {{3, "..ab."}},
       .cells = {{3, 3, Cell{'a', 0x1E}}}},
      {.name = "LF on the bottom row scrolls the window", .startRow = 23, .writes = {"x\n"},
       .column = 4, .row = 23, .rows = {{22, "..x."}, {23, kBlankRow}}},
      {.name = "writing past column 80 goes on in the next row", .startColumn = 80, .writes = {"ab"},
       .column = 2, .row = 4, .rows = {{4, "b.."}}, .cells = {{80, 3, Cell{'a', 0x1E}}}},
      {.name = "BEL beeps and writes nothing", .writes = {"\x07"}, .rows = {{3, "...."}}, .beeps = 1},
  };
  for (const InterpreterCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrepareScreen();
    // Cursor and colour are set after PrepareScreen, which would otherwise undo them.
    ScreenGotoXY(c.startColumn, c.startRow);
    LocalScreen.attribute = c.startAttribute;
    for (const std::string& write : c.writes) LocalWrite(write);
    EXPECT_EQ(ScreenWhereX(), c.column);
    EXPECT_EQ(ScreenWhereY(), c.row);
    EXPECT_EQ(LocalScreen.attribute, c.attribute);
    for (const auto& [row, text] : c.rows) EXPECT_EQ(ScreenRowText(row).substr(0, text.size()), text);
    for (const PlacedCell& p : c.cells) EXPECT_EQ(ScreenCell(p.column, p.row), p.cell);
    EXPECT_EQ(LocalScreen.beeps, c.beeps);
    EXPECT_EQ(ScreenRowText(24), kBlankRow);  // nothing leaves the window
  }
}

// Whatever a caller's ANSI file or a damaged record throws at it, the interpreter keeps the
// cursor in the window and never touches the status rows.
TEST(LocalPutChar, JunkBytesKeepTheCursorInTheWindowAndTheStatusRowsWhole) {
  PrepareScreen();
  // The status rows get letters of their own, set by screen coordinates, so that a single stray
  // cell shows at the end.
  for (int column = 1; column <= kScreenColumns; ++column) {
    ScreenSetCell(column, 24, Cell{'S', 0x70});
    ScreenSetCell(column, 25, Cell{'T', 0x70});
  }
  // The fixed seed gives the same bytes on each run, so the index printed by a failing assertion
  // finds the byte again.
  std::uint32_t seed = 12345;
  const std::string favoured = "\x1b[;0123456789HJKmsuABCDf\b\t\r\n";
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245 + 12345;
    // The low bits of such a generator repeat after a few steps, so they are shifted away.
    const std::uint32_t r = seed >> 8;
    // A third of the bytes may have any value; the others come from the characters that sequences
    // are made of, since evenly spread bytes would seldom form a complete one.
    const std::uint8_t c =
        r % 3 == 0 ? std::uint8_t(r >> 8) : std::uint8_t(favoured[(r >> 8) % favoured.size()]);
    LocalPutChar(c);
    ASSERT_GE(ScreenWhereX(), 1) << i;
    ASSERT_LE(ScreenWhereX(), kScreenColumns) << i;
    ASSERT_GE(ScreenWhereY(), 1) << i;
    ASSERT_LE(ScreenWhereY(), kWorkRows) << i;
  }
  EXPECT_EQ(ScreenRowText(24), std::string(kScreenColumns, 'S'));
  EXPECT_EQ(ScreenRowText(25), std::string(kScreenColumns, 'T'));
}

// The screen, cursor and colour as text, to compare two screens in one assertion.
std::string ScreenState() {
  std::string state;
  for (int row = 1; row <= kScreenRows; ++row) state += ScreenRowText(row) + ScreenRowAttributes(row);
  // The commas keep the numbers apart, so that 1 and 12 do not read like 11 and 2.
  return state + std::to_string(LocalScreen.cursorColumn) + "," +
         std::to_string(LocalScreen.cursorRow) + "," + std::to_string(LocalScreen.attribute) +
         "," + std::to_string(LocalScreen.beeps);
}

// Whole writes and colour changes leave the screen as the interpreter leaves it fed byte by
// byte: hostile text split anywhere (sequences cut between writes, runs across the window's
// edge and its bottom), in the door's window and in a narrow one.
TEST(LocalWrite, WholeWritesAndColoursDrawWhatTheirBytesOneByOneDraw) {
  ResetSession();
  DoorSession.graphics = true;  // a local session: DoorSetColor only colours the screen
  // The s suffix keeps the NUL and what follows it, where a C string would end.
  const std::string favoured = "\x1b[;0123456789HJKmsuABCDf\b\t\r\n\x07\x0c\x7f\0 abcXYZ"s;
  struct Window {
    int left, top, right, bottom;
  };
  // The second window is 16 columns by 4 rows, so text meets its edge and bottom far more often.
  // ScreenState takes in the whole screen, so anything spilt outside the window counts as a
  // difference.
  for (const Window& window : {Window{1, 1, kScreenColumns, kWorkRows}, Window{5, 3, 20, 6}}) {
    struct Colour {
      bool set;
      int foreground, background;
    };
    std::vector<std::string> writes;
    std::vector<Colour> colours;  // before each write
    std::uint32_t seed = 777;
    auto next = [&seed] {
      seed = seed * 1103515245 + 12345;
      return seed >> 8;
    };
    for (int i = 0; i < 3000; ++i) {
      std::string write;
      for (std::uint32_t length = next() % 40; length > 0; --length) {
        const std::uint32_t r = next();
        // A quarter of the bytes may have any value, a quarter are favoured ones and half are the
        // letter g, which gives runs of plain text between the sequences.
        write += r % 4 == 0 ? char(r >> 8) : r % 4 == 1 ? favoured[(r >> 8) % favoured.size()] : 'g';
      }
      writes.push_back(write);
      const std::uint32_t r = next();
      // Foreground runs from 0 to 31 and background from -1 to 17, past the range of an attribute.
      // Foreground 20 on background 2 is 2 * 16 + 20 = 52, the same as 4 on 3, and DoorSetColor
      // has to arrive at the colour of the sequence built from that sum.
      colours.push_back(Colour{r % 3 == 0, int(r >> 8) % 32, int(r >> 16) % 19 - 1});
    }
    // The state after every write, hashed: a difference is found where it arises, before a
    // clear or a scroll wipes it.
    auto run = [&](bool whole) {
      std::vector<std::size_t> states;
      PrepareScreen();
      ScreenSetWindow(window.left, window.top, window.right, window.bottom);
      for (std::size_t i = 0; i < writes.size(); ++i) {
        const Colour& colour = colours[i];
        // The write before may have ended inside a sequence. DoorSetColor must then still leave
        // the screen as the colour's bytes do when they run into that open sequence.
        if (colour.set && whole) {
          DoorSetColor(colour.foreground, colour.background);
        } else if (colour.set) {
          for (char c : AnsiColorSequence(colour.background * 16 + colour.foreground))
            LocalPutChar(std::uint8_t(c));
        }
        if (whole) {
          LocalWrite(writes[i]);
        } else {
          for (char c : writes[i]) LocalPutChar(std::uint8_t(c));
        }
        // A state is about 4000 characters long, 25 rows of 80 characters and 80 attributes, so
        // only its hash is kept.
        states.push_back(std::hash<std::string>{}(ScreenState()));
      }
      return states;
    };
    const std::vector<std::size_t> byByte = run(false);
    const std::vector<std::size_t> whole = run(true);
    // Both vectors have one entry per write, as mismatch needs here. Without a difference the
    // distance is writes.size(); otherwise it is the index of the first write that went wrong.
    const auto differs = std::mismatch(byByte.begin(), byByte.end(), whole.begin()).first;
    EXPECT_EQ(std::size_t(differs - byByte.begin()), writes.size()) << "the first write that differs";
  }
  // The session is global, so the graphics flag set above is not left to the next test.
  ResetSession();
}

TEST(AnsiColorSequence, ResetsThenSetsBlinkBrightForegroundAndBackground) {
  struct Case {
    int attribute;
    const char* want;
  };
  // In an attribute blue is 1 and red is 4, in ANSI colours it is the other way round, so 0x43,
  // cyan 3 on red 4, becomes 36 and 41. The top bit of the background half is blink: 0x8C gives 5
  // for it, then 1 for bright, 31 and 40. The eight colours occur on both sides.
  for (const Case& c : {Case{0x0E, "\x1b[0;1;33;40m"}, {0x8C, "\x1b[0;5;1;31;40m"},
                        {0x1E, "\x1b[0;1;33;44m"}, {0x07, "\x1b[0;37;40m"},
                        {0x00, "\x1b[0;30;40m"}, {0x21, "\x1b[0;34;42m"},
                        {0x43, "\x1b[0;36;41m"}, {0x65, "\x1b[0;35;43m"},
                        {0x56, "\x1b[0;33;45m"}, {0x34, "\x1b[0;31;46m"},
                        {0x72, "\x1b[0;32;47m"}, {0xFF, "\x1b[0;5;1;37;47m"}}) {
    EXPECT_EQ(AnsiColorSequence(c.attribute), c.want) << c.attribute;
  }
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSession();
    ResetSerial();
    fakes.Install();
    PrepareScreen();
    DoorSession.userName = "Ann Caller";
    MarkSessionStart();
  }
  void TearDown() override { ResetSerial(); }

  // Until this is called the session is local and the Door calls send nothing.
  void CallerOnLine() {
    DoorSession.lineSpeed = 19200;
    DoorSession.comPort = 1;
    ComOpen(1);
  }
  // Flushes first, as bytes may still wait in the output buffer. The result refers to the line's
  // running record, so it holds everything sent since the last ForgetSent, not just the latest
  // call.
  const std::string& Sent() const {
    ComFlush();
    return fakes.lineState.sent;
  }

  FakePlatform fakes;
};

TEST_F(ConsoleTest, SetColorSendsTheSequenceAndColoursTheLocalScreen) {
  struct Case {
    int foreground, background;
    const char* want;
    std::uint8_t attribute;
  };
  CallerOnLine();
  // Background 8 is black with the blink bit: 8 * 16 + 12 = 0x8C.
  for (const Case& c : {Case{14, 0, "\x1b[0;1;33;40m", 0x0E}, {12, 8, "\x1b[0;5;1;31;40m", 0x8C},
                        {7, 0, "\x1b[0;37;40m", 0x07}}) {
    ForgetSent(fakes);
    DoorSetColor(c.foreground, c.background);
    EXPECT_EQ(Sent(), c.want);
    EXPECT_EQ(LocalScreen.attribute, c.attribute);
    EXPECT_EQ(CurrentForeground(), c.foreground);
    EXPECT_EQ(CurrentBackground(), c.background);
  }
}

TEST_F(ConsoleTest, WriteLineResetsTheColourAroundTheLineEnd) {
  CallerOnLine();
  DoorSetColor(10, 1);
  ForgetSent(fakes);
  ScreenGotoXY(1, 1);
  DoorWriteLine("abc");
  // The line end goes out in grey on black, so a terminal that fills a new row with the current
  // colour does not paint it blue; colour 10 on 1, 0x1A, is set again after it.
  EXPECT_EQ(Sent(), "abc\x1b[0;37;40m\r\n\x1b[0;1;32;44m");
  EXPECT_EQ(ScreenRowText(1).substr(0, 4), "abc.");
  EXPECT_EQ(ScreenCell(1, 1), (Cell{'a', 0x1A}));
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 2);
  EXPECT_EQ(LocalScreen.attribute, 0x1A);
}

TEST_F(ConsoleTest, WithoutAnsiColourAndCursorCallsDoNothingAndClearIsAFormFeed) {
  CallerOnLine();
  DoorSession.graphics = false;
  LocalScreen.attribute = 0x1E;
  DoorSetColor(12, 0);
  DoorGotoXY(10, 5);
  // The local screen follows the plain caller: colour and cursor stay put there too, so both sides
  // show the same.
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(LocalScreen.attribute, 0x1E);
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 1);

  DoorWriteLine("abc");
  EXPECT_EQ(Sent(), "abc\r\n");

  ForgetSent(fakes);
  DoorClearScreen();
  EXPECT_EQ(Sent(), "\x0c");
  EXPECT_EQ(ScreenRowText(1), kBlankRow);
  EXPECT_EQ(ScreenWhereY(), 1);
}

TEST_F(ConsoleTest, ClearScreenWithAnsiSendsTheSequenceAndDrawsTheStatusRows) {
  CallerOnLine();
  DoorClearScreen();
  // ESC[H is sent as well, since not every terminal homes the cursor on a clear.
  EXPECT_EQ(Sent(), "\x1b[2J\x1b[H");
  EXPECT_EQ(ScreenRowText(kWorkRows), kBlankRow);
  EXPECT_NE(ScreenRowText(24).find("Ann Caller"), std::string::npos);
}

TEST_F(ConsoleTest, GotoSendsRowThenColumnInPlainDecimal) {
  CallerOnLine();
  DoorGotoXY(10, 5);
  DoorGotoXY(7, 12);
  EXPECT_EQ(Sent(), "\x1b[5;10H\x1b[12;7H");
  EXPECT_EQ(ScreenWhereX(), 7);
  EXPECT_EQ(ScreenWhereY(), 12);
}

TEST_F(ConsoleTest, LocalSessionSendsNothing) {
  DoorWrite("abc");
  DoorWriteLine("d");
  DoorSetColor(14, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(ScreenRowText(1).substr(0, 4), "abcd");
  EXPECT_EQ(LocalScreen.attribute, 0x0E);
}

TEST_F(ConsoleTest, SequenceSplitOverTwoDoorWritesReachesBothSidesWhole) {
  CallerOnLine();
  // The caller gets the bytes as they come, while the local interpreter holds the open sequence
  // until the second write closes it. 1;31 is bright 8 plus red 4, 0x0C.
  DoorWrite("\x1b[1;3");
  DoorWrite("1mX");
  EXPECT_EQ(Sent(), "\x1b[1;31mX");
  EXPECT_EQ(ScreenCell(1, 1), (Cell{'X', 0x0C}));
}

TEST_F(ConsoleTest, RectangleCopiesRestoreCellsAndLeaveCursorWindowAndColour) {
  // The 20 cells get 20 different letters, from g at column 1, row 1 to z at column 5, row 4, so a
  // cell copied to the wrong place shows.
  for (int row = 1; row <= 4; ++row)
    for (int column = 1; column <= 5; ++column)
      ScreenSetCell(column, row, Cell{static_cast<std::uint8_t>('a' + row * 5 + column), 0x20});
  ScreenGotoXY(7, 9);
  LocalScreen.attribute = 0x4F;

  std::vector<Cell> saved;
  SaveScreenRect(2, 2, 4, 3, saved);
  ASSERT_EQ(saved.size(), 6u);
  EXPECT_EQ(saved[0], ScreenCell(2, 2));
  EXPECT_EQ(saved[2], ScreenCell(4, 2));
  EXPECT_EQ(saved[3], ScreenCell(2, 3));  // row after row, nothing between rows
  const std::string row2 = ScreenRowText(2), row3 = ScreenRowText(3);

  // The clear fills with the current 0x4F, so a 0x20 found afterwards was brought back by the
  // copy.
  LocalWrite("\x1b[2J");
  RestoreScreenRect(2, 2, 4, 3, saved);
  EXPECT_EQ(ScreenRowText(2).substr(1, 3), row2.substr(1, 3));
  EXPECT_EQ(ScreenRowText(3).substr(1, 3), row3.substr(1, 3));
  EXPECT_EQ(ScreenCell(2, 2).attribute, 0x20);
  EXPECT_EQ(ScreenCell(1, 2).character, ' ');  // outside the rectangle stays cleared
  EXPECT_EQ(ScreenCell(5, 3).character, ' ');
  EXPECT_EQ(ScreenWhereX(), 1);  // where the clear left it
  EXPECT_EQ(LocalScreen.attribute, 0x4F);
  EXPECT_EQ(LocalScreen.windowBottom, kWorkRows);

  // Column 81 is past the edge, so nothing is copied, and the six cells of the earlier save are
  // gone from the vector too.
  SaveScreenRect(70, 20, 81, 25, saved);  // off the screen: nothing
  EXPECT_TRUE(saved.empty());
}

TEST_F(ConsoleTest, StatusRowsCopyWithAbsoluteCoordinates) {
  ScreenSetCell(1, 25, Cell{'S', 0x70});
  std::vector<Cell> saved;
  SaveScreenRect(1, 24, 80, 25, saved);
  ASSERT_EQ(saved.size(), 160u);
  // Index 80 is the first cell of the second row copied, row 25. Both rows lie outside the window,
  // so the copies count from the corner of the screen.
  EXPECT_EQ(saved[80], (Cell{'S', 0x70}));
  ScreenSetCell(1, 25, Cell{});
  RestoreScreenRect(1, 24, 80, 25, saved);
  EXPECT_EQ(ScreenCell(1, 25), (Cell{'S', 0x70}));
}

}  // namespace
}  // namespace tarvex
