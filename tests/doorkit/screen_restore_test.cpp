/*
 * Restores a saved screen for a caller with and without graphics, and compares the exact bytes
 * sent and the resulting local screen.
 */
#include "doorkit/screen_restore.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/sysop_fixture.h"

namespace tarvex {
namespace {

using ScreenRestoreTest = SysopTest;

TEST_F(ScreenRestoreTest, PaintsRowsOneToTwentyThreeWithColoursOnlyWhereTheyChange) {
  struct Case {
    bool graphics;
    std::string want;
  };
  const std::string blue = "\x1b[0;1;33;44m";  // 14 on 1
  const std::string grey = "\x1b[0;37;40m";    // 7 on 0
  // Rows 1-22 whole, row 23 up to column 78.
  const std::string row1 = "Abc" + std::string(77, ' ');
  const std::string row2 = "Z" + std::string(79, ' ');
  // Rows 3 to 22 are 20 full rows, and row 23 adds 78 columns: 1678 blanks.
  const std::string rest = std::string(20 * 80 + 78, ' ');
  // With graphics the saved colour is set again before the final blank and the cursor goes to row
  // 1, column 4. Without, a form feed clears the screen and no escape sequence may be sent.
  const Case cases[] = {
      {true, blue + "\x1b[2J\x1b[H" + blue + "Abc" + grey + row1.substr(3) + row2 + rest + blue +
                 " \b\x1b[1;4H"},
      {false, "\x0c" + row1 + row2 + rest + " \b"},
  };
  for (const Case& c : cases) {
    SetUp();
    DoorSession.graphics = c.graphics;
    CallerOnLine();
    SavedScreen saved;
    saved.cells.assign(kScreenColumns * kScreenRows, Cell{' ', 7});
    // 1Eh holds background 1 in the high half and foreground 14 in the low one.
    for (int i = 0; i < 3; ++i) saved.cells[i] = Cell{std::uint8_t("Abc"[i]), 0x1E};
    saved.cells[80] = Cell{'Z', 7};
    saved.cells[22 * 80 + 79] = Cell{'!', 0x4F};  // bottom-right of row 23: never painted
    saved.column = 4;
    saved.row = 1;
    saved.foreground = 14;
    saved.background = 1;
    RestoreDoorScreen(saved);
    EXPECT_EQ(Sent(), c.want) << c.graphics;
    EXPECT_EQ(ScreenRowText(1), row1) << c.graphics;
    EXPECT_EQ(ScreenCell(80, 23).character, ' ') << c.graphics;
    TearDown();
  }
}

}  // namespace
}  // namespace tarvex
