/*
 * Draws the sysop's two status rows below the 23-row work window and feeds scripted local keys to
 * HandleLocalKey, then reads the result back from the screen cells, the session and the bytes
 * sent. Time is virtual: a test moves the fake clock instead of waiting. Table tests call SetUp
 * and TearDown for each case, because the screen, session and kit state are globals that one case
 * would otherwise hand on to the next.
 */
#include "doorkit/statusline.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/keywait.h"
#include "doorkit/sysop_fixture.h"

namespace tarvex {
namespace {

// One attribute byte for each column, so comparing a whole row also catches blank cells that kept
// another colour.
const std::string kStatusAttributes(kScreenColumns, '\x70');

const std::string kKeysRow24 =
    Laid({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}});
const std::string kKeysRow25 = Laid({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}});

using StatusLineTest = SysopTest;

TEST_F(StatusLineTest, InformationPageShowsTheCallerAtTheTablesColumns) {
  struct Case {
    const char* name;
    std::string userName;
    std::string doorTitle;
    std::int32_t lineSpeed;
    // The session's allowance, not the number shown: the row shows it less the minutes used, so 3
    // with 5 used gives -2.
    std::int16_t minutesLeft;
    int minutesUsed;
    std::string row24, row25;
  };
  // A line speed of 0 is shown as (LOCAL). The long name adds up to exactly 80 columns: a blank,
  // 33 N, 11 of title, 20 N, 14 of time and a last N in column 80, which the time text does not
  // reach.
  const Case cases[] = {
      {"45 minutes, 10 used, 2400 bit/s", "Ann Caller", "Tarvex v1.0", 2400, 45, 10,
       Laid({{2, "Ann Caller "}, {35, "Tarvex v1.0"}, {66, "Time On  :  10"}}),
       Laid({{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(2400)"},
             {66, "Time Left : 35"}})},
      {"a local session", "Sysop", "Tarvex v1.0", 0, 45, 0,
       Laid({{2, "Sysop "}, {35, "Tarvex v1.0"}, {66, "Time On  :   0"}}),
       Laid({{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(LOCAL)"},
             {66, "Time Left : 45"}})},
      {"19200 bit/s is centred like (LOCAL)", "Ann Caller", "Tarvex v1.0", 19200, 45, 0,
       Laid({{2, "Ann Caller "}, {35, "Tarvex v1.0"}, {66, "Time On  :   0"}}),
       Laid({{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(19200)"},
             {66, "Time Left : 45"}})},
      {"115200 bit/s starts one column earlier", "Ann Caller", "Tarvex v1.0", 115200, 45, 0,
       Laid({{2, "Ann Caller "}, {35, "Tarvex v1.0"}, {66, "Time On  :   0"}}),
       Laid({{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {51, "(115200)"},
             {66, "Time Left : 45"}})},
      {"before the title is set", "Ann Caller", "", 2400, 45, 0,
       Laid({{2, "Ann Caller "}, {66, "Time On  :   0"}}),
       Laid({{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(2400)"},
             {66, "Time Left : 45"}})},
      {"time left below zero keeps its sign", "Ann Caller", "Tarvex v1.0", 2400, 3, 5,
       Laid({{2, "Ann Caller "}, {35, "Tarvex v1.0"}, {66, "Time On  :   5"}}),
       Laid({{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(2400)"},
             {66, "Time Left : -2"}})},
      // A four-digit number reaches the bottom-right cell without scrolling the status rows.
      {"a wide number takes the room it needs", "Ann Caller", "Tarvex v1.0", 2400, 1440, 0,
       Laid({{2, "Ann Caller "}, {35, "Tarvex v1.0"}, {66, "Time On  :   0"}}),
       Laid({{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(2400)"},
             {66, "Time Left :1440"}})},
      // A long name is written over by the texts after it and ends at column 80.
      {"a long name", std::string(90, 'N'), "Tarvex v1.0", 2400, 45, 0,
       " " + std::string(33, 'N') + "Tarvex v1.0" + std::string(20, 'N') + "Time On  :   0N",
       Laid({{2, "Security Level: 20"}, {33, "[HOME] For Help"}, {52, "(2400)"},
             {66, "Time Left : 45"}})},
  };
  for (const Case& c : cases) {
    SetUp();
    DoorSession.userName = c.userName;
    DoorSession.doorTitle = c.doorTitle;
    DoorSession.lineSpeed = c.lineSpeed;
    DoorSession.minutesLeft = c.minutesLeft;
    // The extra half minute shows that only whole minutes count: 10.5 minutes on line must read 10
    // used and 35 left, where rounding to the nearest would give 11.
    fakes->clock.nowMs += c.minutesUsed * 60000LL + 30000;
    DrawStatusLine(true);
    EXPECT_EQ(ScreenRowText(24), c.row24) << c.name;
    EXPECT_EQ(ScreenRowText(25), c.row25) << c.name;
    EXPECT_EQ(ScreenRowAttributes(24), kStatusAttributes) << c.name;
    EXPECT_EQ(ScreenRowAttributes(25), kStatusAttributes) << c.name;
    // Row 23 belongs to the work window. Text spilling out of the status rows, or a scroll set off
    // by writing the bottom-right cell, would show up here.
    EXPECT_EQ(ScreenRowText(23), std::string(kScreenColumns, ' ')) << c.name;
    TearDown();
  }
}

TEST_F(StatusLineTest, KeysPageListsTheFunctionKeys) {
  // Set directly, so that this test does not depend on the Home key.
  DoorKit.statusPage = 2;
  DrawStatusLine(true);
  EXPECT_EQ(ScreenRowText(24), kKeysRow24);
  EXPECT_EQ(ScreenRowText(25), kKeysRow25);
  EXPECT_EQ(ScreenRowAttributes(24), kStatusAttributes);
  EXPECT_EQ(ScreenRowAttributes(25), kStatusAttributes);
}

TEST_F(StatusLineTest, DrawingGivesBackTheWorkWindowCursorAndColour) {
  // A cursor away from the corner and a colour other than the status rows' 0x70, so that a value
  // left behind by the drawing cannot pass for the restored one.
  ScreenGotoXY(17, 9);
  LocalScreen.attribute = 0x1E;
  for (bool full : {true, false}) {
    DrawStatusLine(full);
    EXPECT_EQ(LocalScreen.windowTop, 1) << full;
    EXPECT_EQ(LocalScreen.windowBottom, 23) << full;
    EXPECT_EQ(LocalScreen.windowLeft, 1) << full;
    EXPECT_EQ(LocalScreen.windowRight, kScreenColumns) << full;
    EXPECT_EQ(ScreenWhereX(), 17) << full;
    EXPECT_EQ(ScreenWhereY(), 9) << full;
    EXPECT_EQ(LocalScreen.attribute, 0x1E) << full;
    EXPECT_FALSE(LocalScreen.cursorHidden) << full;
  }
  // The status rows are for the sysop's screen only; neither kind of drawing may put a byte on the
  // caller's line.
  EXPECT_EQ(Sent(), "");
}

TEST_F(StatusLineTest, OverDrawRefreshesTheMinutesWithoutClearing) {
  DrawStatusLine(true);
  // Column 30 lies between the name, which ends at column 12 with its blank, and the title at 35.
  // No text covers it, so only clearing the row can remove the X.
  ScreenSetCell(30, 24, Cell{'X', 0x70});  // left over from elsewhere
  fakes->clock.nowMs += 2 * 60000;
  DrawStatusLine(false);
  // Index 65 is column 66, and the text is 14 characters long. After two minutes the rows must
  // read 2 used and 45 - 2 = 43 left.
  EXPECT_EQ(ScreenRowText(24).substr(65, 14), "Time On  :   2");
  EXPECT_EQ(ScreenRowText(25).substr(65, 14), "Time Left : 43");
  EXPECT_EQ(ScreenCell(30, 24).character, 'X');

  RedrawStatusLine();
  EXPECT_EQ(ScreenCell(30, 24).character, ' ');
}

TEST_F(StatusLineTest, CursorGetsBackTheShapeItHadBeforeItWasFirstHidden) {
  struct Case {
    bool hiddenAtStart;
  };
  for (const Case& c : {Case{false}, Case{true}}) {
    // The second case expects the opposite shape from the first, so SetUp must also make the kit
    // forget the shape it remembered.
    SetUp();
    LocalScreen.cursorHidden = c.hiddenAtStart;
    HideCursor();
    EXPECT_TRUE(LocalScreen.cursorHidden);
    RestoreCursor();
    EXPECT_EQ(LocalScreen.cursorHidden, c.hiddenAtStart);
    // Taken once: a later change does not replace the remembered shape.
    LocalScreen.cursorHidden = !c.hiddenAtStart;
    // The cursor now has the opposite of its first shape. If HideCursor took the shape again here,
    // RestoreCursor would bring back that opposite and the check below would fail.
    HideCursor();
    RestoreCursor();
    EXPECT_EQ(LocalScreen.cursorHidden, c.hiddenAtStart);
    TearDown();
  }
}

TEST_F(StatusLineTest, OrdinaryKeysComeBackAsTheyAre) {
  for (std::uint8_t key : {std::uint8_t('a'), std::uint8_t('7'), std::uint8_t(13),
                           std::uint8_t(8), std::uint8_t(27), std::uint8_t(0xE1)}) {
    // Every character comes with the same scan code, so the result can only depend on the
    // character. The last one, 0xE1, checks that a byte above 127 is passed on unchanged.
    fakes->terminal.keys.push_back(ScriptedKey{0, LocalKey{key, 0x1E}});
    EXPECT_EQ(HandleLocalKey(), key);
  }
  EXPECT_EQ(DoorSession.minutesLeft, 45);
}

TEST_F(StatusLineTest, F6TakesAndF7GivesFiveMinutesShownAtOnce) {
  struct Case {
    std::uint8_t scanCode;
    std::int16_t minutesLeft;
    std::int16_t want;
    std::string timeLeftText;
  };
  // Each want is five minutes away unless it meets a limit: 32765 + 5 would be 32770 and stops at
  // 32767, and -32766 - 5 would be -32771 and stops at -32768. From column 66 only 15 characters
  // fit, so the last digits of such numbers are cut off on the screen but not in the session.
  const Case cases[] = {
      {kScanF6, 45, 40, "Time Left : 40"},
      {kScanF7, 45, 50, "Time Left : 50"},
      {kScanF6, 3, -2, "Time Left : -2"},
      {kScanF7, 998, 1003, "Time Left :1003"},
      // The 16-bit minutes stop at their ends instead of wrapping (the row ends at column 80).
      {kScanF7, 32765, 32767, "Time Left :3276"},
      {kScanF7, 32767, 32767, "Time Left :3276"},
      {kScanF6, -32766, -32768, "Time Left :-327"},
  };
  for (const Case& c : cases) {
    SetUp();
    DoorSession.minutesLeft = c.minutesLeft;
    // Puts the old minutes on the screen first; the key itself must then replace them, as nothing
    // else draws before the check.
    DrawStatusLine(true);
    SysopPresses(c.scanCode, 0);
    // Zero means there is no key for the program to act on, which is also the answer when no local
    // key is waiting.
    EXPECT_EQ(HandleLocalKey(), 0);
    EXPECT_EQ(DoorSession.minutesLeft, c.want);
    EXPECT_EQ(ScreenRowText(25).substr(65, c.timeLeftText.size()), c.timeLeftText);
    TearDown();
  }
}

TEST_F(StatusLineTest, F6BelowOneMinuteEndsTheSessionAtTheNextWait) {
  CallerOnLine();
  DoorSession.minutesLeft = 3;
  SysopPresses(kScanF6, 0);
  // F6 only takes the minutes, 3 - 5 = -2. It is the key wait that finds the time used up, tells
  // the caller and ends the program with code 0.
  EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
  EXPECT_EQ(ScreenRowText(25).substr(65, 14), "Time Left : -2");
  EXPECT_NE(Sent().find("Sorry, your time has expired!"), std::string::npos);
}

TEST_F(StatusLineTest, F9EndsTheDoorAtOnceWithoutAWordToTheCaller) {
  CallerOnLine();
  SysopPresses(kScanF9, 0);
  EXPECT_EQ(ExitCodeOf([] { HandleLocalKey(); }), 0);
  EXPECT_EQ(Sent(), "");

  // From inside any key wait as well.
  TearDown();
  // A fresh start time, so the 5000 ms below count from here and nothing from the first half
  // remains in the sent bytes.
  SetUp();
  CallerOnLine();
  SysopPresses(kScanF9, 5000);
  EXPECT_EQ(ExitCodeOf([] { DoorReadKey(); }), 0);
  // The virtual clock stands exactly at the key's due time: the wait acted on F9 when it arrived
  // and added no delay.
  EXPECT_EQ(Elapsed(), 5000);
  EXPECT_EQ(Sent(), "");
}

TEST_F(StatusLineTest, HomeSwitchesThePageClearingBothRowsEachTime) {
  DrawStatusLine(true);
  const std::string information24 = ScreenRowText(24);
  const std::string information25 = ScreenRowText(25);

  // Neither page writes column 80 of row 24 here, so the X disappears only if switching clears the
  // row. It is planted again before the second press to check the way back as well.
  ScreenSetCell(80, 24, Cell{'X', 0x70});
  SysopPresses(kScanHome, 0);
  EXPECT_EQ(HandleLocalKey(), 0);
  EXPECT_EQ(DoorKit.statusPage, 2);
  EXPECT_EQ(ScreenRowText(24), kKeysRow24);
  EXPECT_EQ(ScreenRowText(25), kKeysRow25);

  ScreenSetCell(80, 24, Cell{'X', 0x70});
  SysopPresses(kScanHome, 0);
  EXPECT_EQ(HandleLocalKey(), 0);
  EXPECT_EQ(DoorKit.statusPage, 1);
  EXPECT_EQ(ScreenRowText(24), information24);
  EXPECT_EQ(ScreenRowText(25), information25);
}

TEST_F(StatusLineTest, UnknownExtendedKeysAndF10DuringChatDoNothing) {
  struct Case {
    const char* name;
    std::uint8_t scanCode;
    bool chatActive;
  };
  const Case cases[] = {
      {"arrow up", kScanUp, false},
      {"arrow left", kScanLeft, false},
      {"F1", 0x3B, false},
      {"F10 while chat is active", kScanF10, true},
  };
  for (const Case& c : cases) {
    SetUp();
    CallerOnLine();
    DoorKit.chatActive = c.chatActive;
    DrawStatusLine(true);
    // A copy of the whole screen, so that a change in any cell is noticed, not just one in the
    // status rows.
    const TextScreen before = LocalScreen;
    SysopPresses(c.scanCode, 0);
    EXPECT_EQ(HandleLocalKey(), 0) << c.name;
    EXPECT_EQ(LocalScreen.cells, before.cells) << c.name;
    EXPECT_EQ(DoorSession.minutesLeft, 45) << c.name;
    EXPECT_EQ(DoorKit.statusPage, 1) << c.name;
    EXPECT_EQ(DoorKit.chatActive, c.chatActive) << c.name;
    EXPECT_EQ(Sent(), "") << c.name;
    // No outside program may have been started by these keys.
    EXPECT_TRUE(fakes->process.runs.empty()) << c.name;
    TearDown();
  }
}

TEST_F(StatusLineTest, OnlyTheLocalKeyboardIsRead) {
  CallerOnLine();
  DoorSession.minutesLeft = 20;
  // A PC extended F6 and a terminal's F9 from the caller are no sysop keys.
  CallerTypes(std::string(1, '\0') + "\x40\x1b[20~", 0);
  EXPECT_EQ(HandleLocalKey(), 0);  // no local key waiting
  EXPECT_EQ(DoorSession.minutesLeft, 20);

  SysopTypes("s", 0);
  EXPECT_EQ(HandleLocalKey(), 's');
  // All seven bytes from the caller, NUL, 0x40 and the five of the escape sequence, are still
  // waiting: HandleLocalKey neither acted on them nor took them off the line.
  EXPECT_EQ(fakes->lineState.incoming.size(), 7u);
}

}  // namespace
}  // namespace tarvex
