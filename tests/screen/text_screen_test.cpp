/*
 * Exercises the local text screen, whose state the Screen functions share in LocalScreen.
 * ScreenGotoXY and ScreenWhereX and Y count from 1 inside the window, while LocalScreen's cursor
 * and window fields, ScreenCell and ScreenRowText use positions on the whole screen. Setting a
 * window homes the cursor, so a case sets the window first, then places the cursor and writes.
 */
#include "screen/text_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

namespace tarvex {
namespace {

class TextScreenTest : public ::testing::Test {
 protected:
  // LocalScreen outlives a single test, so without the reset a window, attribute or beep count
  // would carry over into the next one.
  void SetUp() override { ResetScreen(); }

  static void Put(const std::string& text) {
    for (char c : text) ScreenPutChar(static_cast<std::uint8_t>(c));
  }
};

TEST_F(TextScreenTest, CursorIsRelativeToTheWindowAndIgnoresTargetsOutsideIt) {
  ScreenSetWindow(11, 3, 30, 10);
  EXPECT_EQ(LocalScreen.cursorColumn, 11);  // the window homes the cursor
  EXPECT_EQ(LocalScreen.cursorRow, 3);

  ScreenGotoXY(5, 2);
  EXPECT_EQ(ScreenWhereX(), 5);
  EXPECT_EQ(ScreenWhereY(), 2);
  // Window column 5 counts from left edge 11, giving 11 + 5 - 1 = 15; row 2 likewise gives 3 + 2 -
  // 1 = 4.
  EXPECT_EQ(LocalScreen.cursorColumn, 15);
  EXPECT_EQ(LocalScreen.cursorRow, 4);

  // The window is 20 columns by 8 rows, so 21 and 9 are the first values past its edges and 0 the
  // last before them.
  for (auto [column, row] : {std::pair{0, 1}, {21, 1}, {1, 0}, {1, 9}, {-3, 2}}) {
    ScreenGotoXY(column, row);
    EXPECT_EQ(ScreenWhereX(), 5) << column << "," << row;
    EXPECT_EQ(ScreenWhereY(), 2) << column << "," << row;
  }
}

TEST_F(TextScreenTest, InvalidWindowIsIgnored) {
  ScreenSetWindow(1, 1, 80, 23);
  for (auto [l, t, r, b] : {std::array{0, 1, 80, 23}, {1, 1, 81, 23}, {1, 1, 80, 26},
                            {10, 1, 9, 23}, {1, 5, 80, 4}}) {
    ScreenSetWindow(l, t, r, b);
  }
  EXPECT_EQ(LocalScreen.windowLeft, 1);
  EXPECT_EQ(LocalScreen.windowTop, 1);
  EXPECT_EQ(LocalScreen.windowRight, 80);
  EXPECT_EQ(LocalScreen.windowBottom, 23);
}

TEST_F(TextScreenTest, WritingPastTheRightEdgeContinuesOnTheNextRow) {
  LocalScreen.attribute = 0x1E;
  ScreenGotoXY(79, 1);
  Put("abc");
  EXPECT_EQ(ScreenCell(79, 1), (Cell{'a', 0x1E}));
  EXPECT_EQ(ScreenCell(80, 1), (Cell{'b', 0x1E}));
  EXPECT_EQ(ScreenCell(1, 2), (Cell{'c', 0x1E}));
  EXPECT_EQ(ScreenWhereX(), 2);
  EXPECT_EQ(ScreenWhereY(), 2);
}

TEST_F(TextScreenTest, LineFeedOnTheWindowsBottomRowScrollsOnlyTheWindow) {
  ScreenSetCell(1, 24, Cell{'S', 0x70});
  ScreenSetWindow(1, 1, 80, 23);
  Put("top\r\n");
  ScreenGotoXY(5, 23);
  LocalScreen.attribute = 0x20;
  // The text fills columns 5 to 7 and leaves the cursor at 8; the line feed then moves it from row
  // 23 to row 22 by scrolling.
  Put("end\n");
  EXPECT_EQ(ScreenRowText(1).substr(0, 3), "   ");  // "top" scrolled out of the window
  EXPECT_EQ(ScreenRowText(22).substr(4, 3), "end");
  EXPECT_EQ(ScreenCell(1, 23), (Cell{' ', 0x20}));  // new row blanked in the current attribute
  EXPECT_EQ(ScreenCell(1, 24), (Cell{'S', 0x70}));  // status row untouched
  EXPECT_EQ(ScreenWhereX(), 8);  // a line feed keeps the column
  EXPECT_EQ(ScreenWhereY(), 23);
}

TEST_F(TextScreenTest, WritingTheLastCellOfTheWindowScrollsIt) {
  ScreenSetWindow(1, 24, 80, 25);
  ScreenGotoXY(80, 2);
  Put("x");
  // Window row 2 is screen row 25, so the wrap after column 80 scrolls the character up to row 24.
  EXPECT_EQ(ScreenCell(80, 24).character, 'x');
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 2);
}

TEST_F(TextScreenTest, ControlBytesKeepTheirConsoleMeaning) {
  // The backspace only moves the cursor, from column 3 to 2, where Z replaces b; after the
  // carriage return Y replaces a.
  Put("ab\x07\x08Z\rY");
  EXPECT_EQ(ScreenRowText(1).substr(0, 3), "YZ ");
  EXPECT_EQ(LocalScreen.beeps, 1);
  EXPECT_EQ(ScreenWhereX(), 2);
  ScreenGotoXY(3, 1);
  Put("\x01\x1b");  // other control bytes are glyphs
  EXPECT_EQ(ScreenRowText(1).substr(0, 5), "YZ\x01\x1b ");
  EXPECT_EQ(ScreenWhereX(), 5);

  Put("\r\x08");  // backspace in column 1 stays there
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 1);
}

TEST_F(TextScreenTest, ClearingWorksInTheWindowWithTheCurrentAttribute) {
  for (int row = 1; row <= kScreenRows; ++row) {
    ScreenGotoXY(1, row);
    Put(std::string(10, 'x'));
  }
  ScreenSetWindow(3, 2, 6, 3);
  LocalScreen.attribute = 0x17;
  // Window column 3 of row 1 is screen column 5 of row 2, so only columns 5 and 6 are cleared, up
  // to the window's right edge.
  ScreenGotoXY(3, 1);
  ScreenClearToEndOfLine();
  EXPECT_EQ(ScreenRowText(2).substr(0, 8), "xxxx  xx");
  EXPECT_EQ(ScreenCell(5, 2), (Cell{' ', 0x17}));

  ScreenClearWindow();
  EXPECT_EQ(ScreenRowText(1).substr(0, 8), "xxxxxxxx");
  EXPECT_EQ(ScreenRowText(3).substr(0, 8), "xx    xx");
  EXPECT_EQ(ScreenRowText(4).substr(0, 8), "xxxxxxxx");
  EXPECT_EQ(ScreenWhereX(), 1);
  EXPECT_EQ(ScreenWhereY(), 1);
  EXPECT_EQ(LocalScreen.cursorColumn, 3);
}

}  // namespace
}  // namespace tarvex
