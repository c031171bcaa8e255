// TVSETUP in-process on the fake terminal: the panel cell by cell with its colours, the line
// input at the answer field, the changes made to the answers and the file written.
#include "setup/setup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "harness/scenario.h"
#include "screen/text_screen.h"
#include "setup/setup_screen.h"

namespace tarvex {
namespace {

constexpr std::uint8_t D = kSetupDarkGrey;
constexpr std::uint8_t W = kSetupWhite;
constexpr std::uint8_t B = kSetupBlack;
constexpr std::uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0,
                       kBottomRight = 0xD9, kLine = 0xC4, kSide = 0xB3;

struct Run {
  std::uint8_t character;
  std::uint8_t attribute;
  int count = 1;
};

// The cells of a row from column 15 to 66, written as runs of equal cells.
std::vector<Cell> Cells(std::initializer_list<Run> runs) {
  std::vector<Cell> cells;
  for (const Run& run : runs) cells.insert(cells.end(), std::size_t(run.count), Cell{run.character, run.attribute});
  return cells;
}

std::vector<Cell> PanelRow(int row, int from = 15, int to = 66) {
  std::vector<Cell> cells;
  for (int column = from; column <= to; ++column) cells.push_back(ScreenCell(column, row));
  return cells;
}

std::string RowFrom(int column, int row, std::size_t length) {
  return ScreenRowText(row).substr(std::size_t(column - 1), length);
}

// Types the keys, then the keyboard goes (the run ends where the keys end, as on a hang-up).
int RunSetup(Scenario& scenario, const std::string& keys) {
  scenario.fakes.terminal.Type(keys);
  return SetupMain(scenario.fakes.terminal);
}

TEST(Setup, PanelStandsAtItsCellsInItsColours) {
  Scenario scenario;
  ASSERT_EQ(RunSetup(scenario, ""), kSetupNotWritten);

  const Cell blank{' ', D};
  struct Expected {
    int row;
    std::vector<Cell> cells;
  } rows[] = {
      {5, Cells({{kTopLeft, D}, {kLine, D, 50}, {kTopRight, W}})},
      {6, Cells({{kSide, D}, {' ', D}, {kTopLeft, D}, {kLine, W, 46}, {kTopRight, W}, {' ', D}, {kSide, W}})},
      {7, Cells({{kSide, D}, {' ', D}, {kSide, D}, {' ', D}, {0xAF, D, 2}, {' ', D, 43}, {kSide, W}, {' ', D}, {kSide, W}})},
      {8, Cells({{kSide, D}, {' ', D}, {kBottomLeft, D}, {kLine, D, 46}, {kBottomRight, W}, {' ', D}, {kSide, W}})},
      {10, Cells({{kSide, D}, {' ', D}, {kTopLeft, W}, {kLine, D, 46}, {kTopRight, D}, {' ', D}, {kSide, W}})},
      {16, Cells({{kSide, D}, {' ', D}, {kBottomLeft, W}, {kLine, W, 46}, {kBottomRight, D}, {' ', D}, {kSide, W}})},
      {17, Cells({{kBottomLeft, D}, {kLine, W, 50}, {kBottomRight, W}})},
  };
  for (const Expected& expected : rows) EXPECT_EQ(PanelRow(expected.row), expected.cells) << "row " << expected.row;

  // The title in black; the message box's sides beside the question texts.
  EXPECT_EQ(RowFrom(16, 9, 50), "                   TARVEX Setup                   ");
  EXPECT_EQ(ScreenRowAttributes(9).substr(15, 50), std::string(50, char(B)));
  for (int row = 11; row <= 15; ++row) {
    EXPECT_EQ(PanelRow(row, 15, 17), Cells({{kSide, D}, {' ', D}, {kSide, W}})) << row;
    EXPECT_EQ(PanelRow(row, 64, 66), Cells({{kSide, D}, {' ', D}, {kSide, W}})) << row;
  }
  EXPECT_EQ(ScreenCell(18, 11), (Cell{'E', B}));
  EXPECT_EQ(ScreenCell(63, 11), blank);  // beyond the question text, the box's light grey
  // Outside the panel the screen is as it was cleared.
  EXPECT_EQ(ScreenCell(14, 5), (Cell{' ', 7}));
  EXPECT_EQ(ScreenCell(67, 17), (Cell{' ', 7}));
  EXPECT_EQ(ScreenCell(15, 18), (Cell{' ', 7}));
}

TEST(Setup, AnswersAreWrittenAsTheLinesOfTheConfigurationWithTheirChanges) {
  Scenario scenario;
  ASSERT_EQ(RunSetup(scenario, "wc\r/bbs/Node1\rMy BBS\r   \r0\r1000\rGSZ.exe\ryes\r"), 0);
  EXPECT_EQ(scenario.ReadFile("TARVEX.CFG"),
            "GAP\r\n/bbs/Node1\r\nMy BBS\r\n   \r\n0\r\n1000\r\nGSZ.EXE\r\nYES\r\n");
  // The closing texts stand in the message box, which stays on the terminal: they are not
  // written a second time.
  EXPECT_EQ(RowFrom(18, 11, 46), "Configuration is now complete, to run TARVEX  ");
  EXPECT_EQ(RowFrom(18, 14, 45), "line.                                        ");
  EXPECT_EQ(RowFrom(21, 7, 4), "yes ");  // the last answer stays as it was typed
  EXPECT_EQ(ScreenCell(21, 7), (Cell{'y', B}));
  EXPECT_EQ(scenario.fakes.terminal.plainOutput, "");
  EXPECT_FALSE(scenario.fakes.terminal.opened);
}

TEST(Setup, OnlyTheBbsTypeAndTheLastTwoAnswersChange) {
  struct Case {
    std::vector<std::string> answers;
    std::string lines;
  } cases[] = {
      {{"Wc", "s:\\wc\\node1", "a", "b", "19200", "100", "dsz.exe", "no"},
       "GAP\r\ns:\\wc\\node1\r\na\r\nb\r\n19200\r\n100\r\nDSZ.EXE\r\nNO\r\n"},
      // Only a-z are upper-cased; an unknown type, or WC with a blank, is written as it is.
      {{"wc ", "x", "", "", "fast", "sysop", "gsz.\x84xe", "maybe"},
       "WC \r\nx\r\n\r\n\r\nfast\r\nsysop\r\nGSZ.\x84XE\r\nMAYBE\r\n"},
      {{"tribbs", "", "", "", "", "", "", ""}, "TRIBBS\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigText(c.answers), c.lines) << c.answers[0];
}

TEST(Setup, LineInputEditsWithBackspaceAndEscapeAndTakesAtMost126Characters) {
  Scenario scenario;
  const std::string long130 = std::string(120, 'a') + "bcdefghijk";
  std::string keys = "gapx\b\r";                        // Backspace removes the x
  keys += "junk\x1b/bbs\r";                             // Escape erases the line
  keys += long130 + "\r";                               // cut at 126
  keys += std::string("\x01\t\x7f", 3) + "\x81\xfe\r";  // control codes dropped, CP437 kept
  keys += "\b\b\r";                                     // Backspace on an empty line
  keys += "\r\r\r";
  ASSERT_EQ(RunSetup(scenario, keys), 0);
  EXPECT_EQ(scenario.ReadFile("TARVEX.CFG"), "GAP\r\n/bbs\r\n" + long130.substr(0, 126) +
                                                 "\r\n\x81\xfe\r\n\r\n\r\n\r\n\r\n");
}

TEST(Setup, RubbingOutALongAnswerClearsBothRowsItRanOver) {
  Scenario scenario;
  // 70 characters run from (21, 7) to column 10 of row 8; 15 rub-outs end at column 75 of row 7.
  ASSERT_EQ(RunSetup(scenario, std::string(70, 'z') + std::string(15, '\b')), kSetupNotWritten);
  EXPECT_EQ(RowFrom(21, 7, 60), std::string(55, 'z') + "     ");
  EXPECT_EQ(RowFrom(1, 8, 10), std::string(10, ' '));
  EXPECT_EQ(LocalScreen.cursorColumn, 76);
  EXPECT_EQ(LocalScreen.cursorRow, 7);
}

TEST(Setup, CtrlCEndsTheRunAndLeavesTheOldConfigurationAsItWas) {
  Scenario scenario;
  scenario.WriteFile("TARVEX.CFG", "OLD\r\n");
  EXPECT_EQ(RunSetup(scenario, "pcb\r/bbs\r\x03" "after\r\r\r\r\r\r"), kSetupNotWritten);
  EXPECT_EQ(scenario.ReadFile("TARVEX.CFG"), "OLD\r\n");
  EXPECT_FALSE(scenario.fakes.terminal.opened);
  EXPECT_EQ(scenario.fakes.terminal.plainOutput, "");
}

TEST(Setup, WithoutATerminalNothingIsAskedOrWritten) {
  Scenario scenario;
  scenario.fakes.terminal.display = false;
  EXPECT_EQ(RunSetup(scenario, "\r\r\r\r\r\r\r\r"), kSetupNotWritten);
  EXPECT_EQ(scenario.fakes.terminal.openCount, 0);
  EXPECT_FALSE(scenario.FileThere("TARVEX.CFG"));
}

}  // namespace
}  // namespace tarvex
