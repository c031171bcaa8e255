/*
 * Runs DoorChat against a scripted sysop and caller and checks the split-screen chat, the line
 * chat and the return to the door. Keys, bytes and a hang-up are queued with their times first;
 * DoorChat then runs on the fake clock until the sysop's Escape or the loss of the carrier.
 * Results are read from LocalScreen, from the bytes sent and from those bytes replayed as the
 * caller's screen. Tests that loop over cases call SetUp and TearDown themselves, on top of the
 * framework's calls, so both have to bear being repeated.
 */
#include "doorkit/chat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/sysop_fixture.h"
#include "harness/kit_ground.h"

namespace tarvex {
namespace {

constexpr const char* kCarrierText = "Loss of Carrier Detected!  Returning to BBS!";

// 32 + 13 + 35 fills the 80 columns; the [ stands at cell index 32 and the words after it start at
// index 33.
const std::string kSeparator =
    std::string(32, '\xcd') + "[ Chat Mode ]" + std::string(35, '\xcd');

class ChatTest : public SysopTest {
 protected:
  // The bytes the caller received during the chat itself: everything before the screen restore,
  // which begins by clearing the screen.
  std::string ChatPart() const {
    const std::string& sent = Sent();
    // The last clear is taken, so that an earlier one would count as part of the chat. With none
    // sent, rfind gives npos and the whole text is kept.
    std::size_t restore = DoorSession.graphics ? sent.rfind("\x1b[2J") : sent.rfind('\x0c');
    return sent.substr(0, restore);
  }

  // The caller's screen as the chat left it, before the restore.
  TextScreen ChatView() const { return CallerView(ChatPart()); }

  // A page as the door might have left it when F10 came: colours, text, a prompt.
  void DrawPageBeforeChat() {
    // Bright red on blue is attribute 0x1C, and the eight characters of the prompt leave the
    // cursor in column 9 of row 20; the restore test looks for these values.
    DoorWrite("\x1b[2J\x1b[0;1;31;44m\x1b[3;5HFile list\x1b[0;32;40m\x1b[20;1HPrompt: ");
    DrawStatusLine(true);
    // Done last, so that a caller's screen built from Sent() afterwards shows this page only if
    // the restore sent it again.
    ForgetSent(*fakes);
  }

  // The sysop's keys or the caller's bytes, by side.
  void Types(bool sysop, const std::string& text, std::int64_t afterMs) {
    if (sysop) SysopTypes(text, afterMs);
    else CallerTypes(text, afterMs);
  }

  // A plain caller whose terminal does not answer the ANSI probe: the line chat starts after
  // three seconds.
  void PlainCallerOnLine() {
    DoorSession.graphics = false;
    CallerOnLine();
  }
};

TEST_F(ChatTest, SplitChatPutsEachSideInItsOwnHalfAndColour) {
  CallerOnLine();
  CallerTypes("hello", 1000);
  SysopTypes("hi there", 2000);
  CallerTypes("\ragain", 3000);
  SysopTypes("\x1b", 4000);
  DoorChat();

  // Cell indexes count from 0 and rows from 1: cells[10] is row 11, the separator, with the
  // sysop's ten rows above it and the caller's half from row 12 down.
  const TextScreen view = ChatView();
  EXPECT_EQ(RowOf(view, 11), kSeparator);
  EXPECT_EQ(view.cells[10][0].attribute, 0x0E);
  EXPECT_EQ(view.cells[10][33].attribute, 0x0A);  // " Chat Mode " in light green
  EXPECT_EQ(RowOf(view, 1), Padded("hi there"));
  EXPECT_EQ(RowOf(view, 12), Padded("hello"));
  EXPECT_EQ(RowOf(view, 13), Padded("again"));
  EXPECT_EQ(view.cells[0][0].attribute, 0x0F);
  EXPECT_EQ(view.cells[11][0].attribute, 0x0B);
  EXPECT_EQ(view.cells[12][4].attribute, 0x0B);
  EXPECT_EQ(Elapsed(), 4000);
  EXPECT_FALSE(DoorKit.chatActive);
}

TEST_F(ChatTest, LeavingChatGivesBothSidesTheScreenBack) {
  struct Case {
    const char* name;
    bool ansi;
  };
  for (const Case& c : {Case{"split chat", true}, Case{"line chat", false}}) {
    SetUp();
    if (c.ansi) CallerOnLine();
    else PlainCallerOnLine();
    DrawPageBeforeChat();
    const TextScreen before = LocalScreen;
    SysopTypes("some words\rmore", 4000);
    CallerTypes("and an answer\r", 5000);
    SysopTypes("\x1b", 6000);
    DoorChat();

    for (int row = 1; row <= kScreenRows; ++row) {
      EXPECT_EQ(ScreenRowText(row), RowOf(before, row)) << c.name << " row " << row;
      // The restore never paints the last two cells of row 23: they keep the cleared colour.
      const int columns = row == 23 ? 78 : kScreenColumns;
      if (c.ansi) {
        EXPECT_EQ(ScreenRowAttributes(row).substr(0, columns),
                  AttributesOf(before, row).substr(0, columns))
            << c.name << " row " << row;
      }
    }
    const TextScreen callerSees = CallerView(Sent());
    // Rows 24 and 25 are the sysop's status rows and do not go to the caller, so his screen is
    // compared over 23 rows.
    for (int row = 1; row <= 23; ++row)
      EXPECT_EQ(RowOf(callerSees, row), RowOf(before, row)) << c.name << " row " << row;
    // Colour and cursor can be put back only with ANSI sequences, so the plain caller is left out
    // here.
    if (c.ansi) {
      EXPECT_EQ(callerSees.cells[2][4].attribute, 0x1C) << c.name;
      EXPECT_EQ(ScreenWhereX(), 9) << c.name;
      EXPECT_EQ(ScreenWhereY(), 20) << c.name;
      EXPECT_EQ(LocalScreen.attribute, before.attribute) << c.name;
      EXPECT_EQ(callerSees.cursorColumn, 9) << c.name;
      EXPECT_EQ(callerSees.cursorRow, 20) << c.name;
    }
    EXPECT_FALSE(DoorKit.chatActive) << c.name;
    TearDown();
  }
}

TEST_F(ChatTest, EleventhLineOfAHalfKeepsItsLastFourLinesOnTop) {
  for (bool sysop : {true, false}) {
    SetUp();
    CallerOnLine();
    std::string lines;
    for (int i = 1; i <= 11; ++i) lines += (i > 1 ? "\rline" : "line") + std::to_string(i);
    Types(sysop, lines, 1000);
    SysopTypes("\x1b", 2000);
    DoorChat();

    const TextScreen view = ChatView();
    const int top = sysop ? 1 : 12;
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(RowOf(view, top + i), Padded("line" + std::to_string(7 + i))) << sysop << i;
    EXPECT_EQ(RowOf(view, top + 4), Padded("line11")) << sysop;
    for (int row = top + 5; row < top + 10; ++row)
      EXPECT_EQ(RowOf(view, row), Padded("")) << sysop << " row " << row;
    EXPECT_EQ(RowOf(view, 11), kSeparator) << sysop;
    TearDown();
  }
}

TEST_F(ChatTest, SplitChatWrapsAtColumnEighty) {
  struct Case {
    const char* name;
    std::string typed;
    std::string firstRow, secondRow;
  };
  // Column 80 stays empty in these cases. After 70 letters and a blank, a to h fill columns 72 to
  // 79; i would be the 80th, so the whole word moves down. With 79 letters and no blank there is
  // no word start to go back to, and c opens the next row.
  const std::string seventyA(70, 'a');
  const Case cases[] = {
      {"a word crossing column 80 moves whole", seventyA + " abcdefghij", seventyA,
       "abcdefghij"},
      {"a word without a blank before it breaks where it stands",
       std::string(79, 'b') + "cd", std::string(79, 'b'), "cd"},
      {"a blank typed in column 79 starts a new line", std::string(78, 'd') + " e",
       std::string(78, 'd'), "e"},
      {"backspace takes back a character", "abc\b\bxy", "axy", ""},
  };
  for (bool sysop : {true, false}) {
    for (const Case& c : cases) {
      SetUp();
      CallerOnLine();
      Types(sysop, c.typed, 1000);
      SysopTypes("\x1b", 2000);
      DoorChat();
      const TextScreen view = ChatView();
      const int top = sysop ? 1 : 12;
      EXPECT_EQ(RowOf(view, top), Padded(c.firstRow)) << c.name << " sysop " << sysop;
      EXPECT_EQ(RowOf(view, top + 1), Padded(c.secondRow)) << c.name << " sysop " << sysop;
      TearDown();
    }
  }
}

TEST_F(ChatTest, SysopKeysInsideChatLeaveTheCallersTurnAlone) {
  CallerOnLine();
  SysopPresses(kScanHome, 1000);
  SysopPresses(kScanF10, 1500);  // chat is running already
  CallerTypes("\x1bok", 2000);   // the caller's Escape is shown, not obeyed
  SysopTypes("!", 3000);
  SysopTypes("\x1b", 4000);
  DoorChat();

  EXPECT_EQ(Elapsed(), 4000);
  // The Home key at 1000 ms turned the page, so status keys act while the chat runs.
  EXPECT_EQ(DoorKit.statusPage, 2);
  const TextScreen view = ChatView();
  EXPECT_EQ(RowOf(view, 12), Padded("\x1bok"));
  EXPECT_EQ(RowOf(view, 1), Padded("!"));
  const std::string sent = Sent();
  // First and last find are the same place: the separator went out once, and F10 started no second
  // chat.
  EXPECT_EQ(sent.find(" Chat Mode "), sent.rfind(" Chat Mode "));
}

TEST_F(ChatTest, CallersLineEndFillersMakeNoExtraLines) {
  CallerOnLine();
  CallerTypes(std::string("one\r\ntwo\r") + '\0' + "three", 1000);
  SysopTypes("\x1b", 2000);
  DoorChat();
  const TextScreen view = ChatView();
  EXPECT_EQ(RowOf(view, 12), Padded("one"));
  EXPECT_EQ(RowOf(view, 13), Padded("two"));
  EXPECT_EQ(RowOf(view, 14), Padded("three"));
}

TEST_F(ChatTest, PlainCallerIsAskedForAnsiFirst) {
  struct Case {
    const char* name;
    std::int32_t speed;
    bool answers;
    bool wantSplit;
    std::int64_t lineChatFromMs;
  };
  const Case cases[] = {
      {"terminal answers like ANSI", 19200, true, true, 0},
      {"no answer at 19200 bit/s", 19200, false, false, 2900},
      {"no answer at 1200 bit/s", 1200, false, false, 5900},
  };
  for (const Case& c : cases) {
    SetUp();
    DoorSession.graphics = false;
    CallerOnLine(c.speed);
    std::int64_t lineChatAt = -1;
    bool asked = false;
    // Plays the caller's terminal: the first ESC[6n, which asks for the cursor position, is
    // answered 100 ms later with row 12, column 1. asked is set as the last term of the condition,
    // so it turns true only when a reply goes out, and no second one follows. The hook holds
    // locals of this pass by reference and must not be called after it.
    fakes->lineState.onSend = [&](FakeLineState& line) {
      if (c.answers && !asked && line.sent.rfind("\x1b[6n", 0) == 0 && (asked = true))
        for (char b : std::string("\x1b[12;1R"))
          line.incoming.push_back(ScriptedByte{fakes->clock.nowMs + 100, std::uint8_t(b)});
      if (lineChatAt < 0 && line.sent.find("Chat mode entered") != std::string::npos)
        lineChatAt = fakes->clock.nowMs - start;
    };
    // Ten seconds lie beyond the longest wait for an answer, so the chat has begun before Escape
    // ends it.
    SysopTypes("\x1b", 10000);
    DoorChat();

    const std::string sent = Sent();
    EXPECT_EQ(sent.rfind("\x1b[6n", 0), 0u) << c.name;
    EXPECT_EQ(sent.find(std::string(32, '\xcd')) != std::string::npos, c.wantSplit) << c.name;
    EXPECT_EQ(lineChatAt >= 0, !c.wantSplit) << c.name;
    if (!c.wantSplit) {
      // The window is 2900 to 3100 ms at 19200 bit/s and 5900 to 6100 ms at 1200, where the slow
      // line gets about twice the wait.
      EXPECT_GE(lineChatAt, c.lineChatFromMs) << c.name;
      EXPECT_LE(lineChatAt, c.lineChatFromMs + 200) << c.name;
    }
    // An answer opens the split chat but does not turn ANSI on for the rest of the session.
    EXPECT_FALSE(DoorSession.graphics) << c.name;
    TearDown();
  }
}

TEST_F(ChatTest, LineChatRunsBothSidesIntoOneText) {
  PlainCallerOnLine();
  CallerTypes("hi\r", 4000);
  SysopTypes("yo\r", 5000);
  CallerTypes("\x1b", 6000);  // shown, not obeyed
  SysopTypes("\x1b", 7000);
  DoorChat();
  // Each Enter shows as two line ends, which leaves an empty row between the speakers. The form
  // feed at the end already belongs to the screen restore.
  EXPECT_NE(Sent().find("\r\nChat mode entered..........\r\n\r\nhi\r\n\r\nyo\r\n\r\n\x1b"
                        "\r\nChat mode ended..........\r\n\x0c"),
            std::string::npos);
  EXPECT_EQ(Elapsed(), 8000);  // the second after "Chat mode ended"
  EXPECT_FALSE(DoorKit.chatActive);
}

TEST_F(ChatTest, LineChatWrapsTheWordThatCrossesColumnEighty) {
  struct Case {
    const char* name;
    std::string typed;
    std::string wantSent;
  };
  const std::string seventyA(70, 'a');
  // The line chat has to rub out what it has already sent. When i comes, a to h stand in columns
  // 72 to 79: eight times backspace, blank, backspace, then a line end and the word again from its
  // first letter.
  std::string eightErased;
  for (int i = 0; i < 8; ++i) eightErased += "\b \b";
  const Case cases[] = {
      {"the word moves to the next line", seventyA + " abcdefghij",
       seventyA + " abcdefgh" + eightErased + " \r\nabcdefghij"},
      {"a row without a blank runs on", std::string(79, 'b') + "cd", std::string(79, 'b') + "cd"},
  };
  for (const Case& c : cases) {
    SetUp();
    PlainCallerOnLine();
    SysopTypes(c.typed, 4000);
    SysopTypes("\x1b", 5000);
    DoorChat();
    EXPECT_NE(Sent().find("..........\r\n\r\n" + c.wantSent + "\r\nChat mode ended"),
              std::string::npos)
        << c.name;
    TearDown();
  }
}

TEST_F(ChatTest, LostCarrierEndsTheChat) {
  struct Case {
    const char* name;
    bool ansi;
    bool withMessage;
  };
  for (const Case& c : {Case{"line chat: silently", false, false},
                        Case{"split chat: with the carrier message", true, true}}) {
    SetUp();
    if (c.ansi) CallerOnLine();
    else PlainCallerOnLine();
    CallerTypes("still here", 4000);
    fakes->lineState.hangUpAtMs = start + 5000;
    EXPECT_EQ(ExitCodeOf([] { DoorChat(); }), 0) << c.name;
    EXPECT_GE(Elapsed(), 5000) << c.name;
    EXPECT_LE(Elapsed(), 6000) << c.name;
    EXPECT_EQ(ScreenShows(kCarrierText), c.withMessage) << c.name;
    EXPECT_EQ(Sent().find(kCarrierText) != std::string::npos, c.withMessage) << c.name;
    TearDown();
  }
}

TEST_F(ChatTest, LineChatRefreshesTheStatusRowsEachMinute) {
  PlainCallerOnLine();
  std::string timeOnDuringShell;
  // Row 24 is read while the shell runs, because leaving the chat puts the old status rows back.
  // At 125 seconds two full minutes are over, hence the 2.
  fakes->process.onRun = [&](const RecordedRun&) {
    timeOnDuringShell = ScreenRowText(24).substr(65, 14);
  };
  SysopPresses(kScanAltD, 125000);
  SysopTypes("\x1b", 126000);
  DoorChat();
  EXPECT_EQ(timeOnDuringShell, "Time On  :   2");
}

}  // namespace
}  // namespace tarvex
