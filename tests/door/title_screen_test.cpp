/*
 * Checks the title in its two forms, a list of plain lines and a list of ANSI texts, and holds the
 * second against the first. The ANSI texts are drawn through LocalWrite onto the global
 * LocalScreen, which the fixture resets before each of its tests, and the picture is then read
 * back from there.
 */
#include "door/title_screen.h"

#include <gtest/gtest.h>

#include "doorkit/console.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

std::string TrimRight(std::string text) {
  // For an empty text or one of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so
  // everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(TitleScreenTest, PlainTitleIsSeventeenLinesOfAtMost79ColumnsEndingInPressAnyKey) {
  std::vector<std::string> lines = PlainTitleLines();
  ASSERT_EQ(lines.size(), 17u);
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u);
    EXPECT_EQ(line, TrimRight(line));
    EXPECT_EQ(line.find('?'), std::string::npos) << "a glyph of the picture has no byte";
  }
  EXPECT_EQ(lines[16], std::string(32, ' ') + "[Press Any Key]");
}

TEST(TitleScreenTest, PlainTitleFramesTheNameThirtyWideFromColumn26WithComputersAtBothEdges) {
  std::vector<std::string> lines = PlainTitleLines();
  EXPECT_EQ(lines[0], std::string(25, ' ') + "\xc9" + std::string(28, '\xcd') + "\xbb");
  EXPECT_EQ(lines[1], std::string(25, ' ') + "\xba        Tarvex v1.0         \xba");
  EXPECT_EQ(lines[2], std::string(25, ' ') + "\xc8" + std::string(28, '\xcd') + "\xbc");
  int leftEdge = 0, rightEdge = 0;
  for (int i = 3; i < 16; ++i) {
    if (!lines[i].empty() && lines[i][0] != ' ') ++leftEdge;
    if (lines[i].size() == 79) ++rightEdge;
  }
  EXPECT_GE(leftEdge, 8);
  EXPECT_GE(rightEdge, 8);
}

class AnsiTitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    ResetConsole();
    ScreenSetWindow(1, 1, 80, 23);
    // Written before the title, so that a title which did not clear would leave it in row 1.
    LocalWrite("leftover text the title must clear");
    for (const std::string& text : AnsiTitleTexts()) LocalWrite(text);
  }
};

TEST_F(AnsiTitleTest, ClearsOnBlackAndEndsAtColumnOneAfterTheKeyPrompt) {
  std::vector<std::string> texts = AnsiTitleTexts();
  EXPECT_EQ(texts.front().rfind("\x1b[40m\x1b[2J", 0), 0u);
  // ESC[255D is checked as bytes only: a terminal clips the move to column 1, while LocalWrite
  // ignores a move that leaves the window.
  const std::string ending = "\x1b[21;33H\x1b[0;36m[\x1b[32mPress Any Key\x1b[36m]\x1b[0m\x1b[255D";
  EXPECT_EQ(texts.back(), ending);
  for (const std::string& text : texts) EXPECT_LT(text.size(), 255u);
  EXPECT_EQ(TrimRight(ScreenRowText(1)), "");
}

TEST_F(AnsiTitleTest, ShowsThePlainPictureTwoRowsLowerWithTheKeyPromptOnRow21) {
  std::vector<std::string> lines = PlainTitleLines();
  for (int row = 1; row <= 23; ++row) {
    std::string want;
    if (row >= 3 && row <= 18) want = lines[row - 3];
    if (row == 21) want = lines[16];
    EXPECT_EQ(TrimRight(ScreenRowText(row)), want) << "row " << row;
  }
}

TEST_F(AnsiTitleTest, FrameIsBrightWhiteNameGreenBracketsCyanAndWordsGreen) {
  EXPECT_EQ(ScreenCell(26, 3).attribute, 0x0F);
  EXPECT_EQ(ScreenCell(55, 5).attribute, 0x0F);
  // The frame's wall is in column 26 and eight blanks follow it, so the 11 characters of the name
  // fill columns 35 to 45.
  for (int column = 35; column < 35 + 11; ++column) EXPECT_EQ(ScreenCell(column, 4).attribute, 0x02);
  EXPECT_EQ(ScreenCell(33, 21), (Cell{'[', 0x03}));
  EXPECT_EQ(ScreenCell(34, 21), (Cell{'P', 0x02}));
  EXPECT_EQ(ScreenCell(47, 21), (Cell{']', 0x03}));
  EXPECT_EQ(LocalScreen.attribute, 0x07);
}

}  // namespace
}  // namespace tarvex
