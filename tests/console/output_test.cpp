/*
 * Runs the console output functions against fakes and compares exact bytes. The shaping tests need
 * no session: they feed tables of texts and widths to functions that return strings. The other
 * tests share a fixture that puts a caller on the line, then look at two places, the bytes sent to
 * the caller and the local screen's cells and attribute. Sent bytes pile up until a test clears
 * them.
 */
#include "console/output.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/console.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "harness/fakes.h"
#include "harness/kit_ground.h"
#include "platform/program_exit.h"
#include "platform/signals.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

// A width of 3 gives four characters. At 300 the spaces alone pass the 255-character limit, so the
// text itself is cut off.
TEST(OutputShaping, PadLeftIsOneWiderThanTheWidth) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {"a", 3, "   a"}, {"abc", 3, " abc"}, {"abcde", 3, "abcde"}, {"", 0, " "},
      {"x", -1, "x"},     {"x", 300, std::string(255, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(PadLeft(c.text, c.width), c.want) << c.text << c.width;
}

TEST(OutputShaping, PadRightFillsToTheWidthOnly) {
  struct Case {
    std::string text;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {"ab", 5, "ab   "}, {"abcdef", 5, "abcdef"}, {"", 0, ""}, {"abc", -2, "abc"},
      {"a", 300, "a" + std::string(254, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(PadRight(c.text, c.width), c.want) << c.text << c.width;
}

// The indent is 40 less half the length, rounded down: 11 gives 40 - 5 = 35, and 90 would go below
// zero and gives none.
TEST(OutputShaping, CenterTextPutsSpacesInFrontOnly) {
  struct Case {
    int length;
    int spaces;
  };
  for (const Case& c : {Case{0, 40}, {1, 40}, {10, 35}, {11, 35}, {79, 1}, {80, 0}, {90, 0}}) {
    const std::string text(c.length, 'x');
    EXPECT_EQ(CenterText(text), std::string(c.spaces, ' ') + text) << c.length;
  }
}

TEST(OutputShaping, UpperTextChangesOnlyAToZ) {
  // The backquote, brace, at sign and bracket border the letter ranges in ASCII, so a range that
  // is off by one shows here.
  EXPECT_EQ(UpperText("abc XYZ 09 {`}@[ \x81\x82\xa4"), "ABC XYZ 09 {`}@[ \x81\x82\xa4");
  EXPECT_EQ(UpperText(""), "");
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpKitGround(fakes);
    CallerOnLine();
  }
  void TearDown() override { TearDownKitGround(); }
  // Flushes first, so that buffered output counts too. The reference lets a test clear what was
  // sent so far.
  std::string& Sent() {
    ComFlush();
    return fakes.lineState.sent;
  }

  FakePlatform fakes;
};

TEST_F(OutputTest, PrintRepeatedWritesAtMost255CharactersInOneText) {
  PrintRepeated("ab", 200);
  ASSERT_EQ(Sent().size(), 255u);
  EXPECT_EQ(Sent().back(), 'a');  // the first character of the 128th copy
  EXPECT_EQ(Sent().substr(0, 4), "abab");

  Sent().clear();
  PrintRepeated("\xc4", 5);
  PrintRepeated("ab", 0);
  PrintRepeated("ab", -3);
  EXPECT_EQ(Sent(), "\xc4\xc4\xc4\xc4\xc4");
}

TEST_F(OutputTest, NewLinesWritesOnlyLineEnds) {
  // With graphics on, each line end would be wrapped in colour sequences, as the next test shows.
  DoorSession.graphics = false;
  NewLines(0);
  NewLines(-2);
  EXPECT_EQ(Sent(), "");
  NewLine();
  EXPECT_EQ(Sent(), "\r\n");
  NewLines(3);
  EXPECT_EQ(Sent(), "\r\n\r\n\r\n\r\n");
  PrintLine("ok");
  Print("no end");
  EXPECT_EQ(Sent(), "\r\n\r\n\r\n\r\nok\r\nno end");
}

TEST_F(OutputTest, NewLineWithAnsiResetsAndRestoresTheColour) {
  DoorSetColor(14, 0);
  // Drops whatever setting the colour sent, leaving only the line end's bytes. Colour 14 is 8 + 6:
  // bright, then ANSI 33.
  Sent().clear();
  NewLine();
  EXPECT_EQ(Sent(), "\x1b[0;37;40m\r\n\x1b[0;1;33;40m");
}

TEST_F(OutputTest, NewPageSetsWhiteOnBlackAndClears) {
  NewPage();
  EXPECT_EQ(Sent(), "\x1b[0;1;37;40m\x1b[2J\x1b[H");
  EXPECT_EQ(LocalScreen.attribute, 0x0F);

  Sent().clear();
  DoorSession.graphics = false;
  NewPage();
  EXPECT_EQ(Sent(), "\x0c");
}

TEST_F(OutputTest, LocalColoursChangeOnlyTheLocalScreenUntilTheNextLineEnd) {
  // Red is 4 in the screen attribute but 31 in ANSI.
  LocalColorRed();
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(CurrentForeground(), 4);
  EXPECT_EQ(CurrentBackground(), 0);
  Print("x");
  EXPECT_EQ(ScreenCell(1, 1), (Cell{'x', 0x04}));
  NewLine();
  EXPECT_EQ(Sent(), "x\x1b[0;37;40m\r\n\x1b[0;31;40m");  // the restore catches the caller up

  Sent().clear();
  LocalColorBlue();
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(LocalScreen.attribute, 0x01);
}

TEST_F(OutputTest, ChooseKeyWaitsSilentlyForAKeyOfTheSet) {
  struct Case {
    std::string allowed;
    std::string localKeys;
    std::string callerBytes;
    // The key's position in the set, counted from 1; 0 marks a case where no key is accepted. In
    // "xq1n" the first three keys are passed over and n, raised to N, is second in "YN".
    int want;
    std::uint8_t key;
  };
  const Case cases[] = {
      {"YN", "y", "", 1, 'Y'},
      {"YN", "xq1n", "", 2, 'N'},
      {"\n\r", "", "a\n", 1, '\n'},
      {"\n\r", "", "b\r", 2, '\r'},
      {"\n\rHMCSIPD", "p", "", 8, 'P'},
      {"abc", "a", "", 0, 0},  // lower case in a set never matches; the next key decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowed + "/" + c.localKeys + c.callerBytes);
    Sent().clear();
    ResetScreen();
    // Keys left by an earlier case would otherwise answer this one.
    fakes.terminal.keys.clear();
    fakes.terminal.Type(c.localKeys);
    fakes.CallerTypes(c.callerBytes);
    std::uint8_t key = 0;
    if (c.want == 0) {
      EXPECT_THROW(ChooseKey(key, c.allowed), ProgramExit);  // waits on until the session ends
      continue;
    }
    EXPECT_EQ(ChooseKey(key, c.allowed), c.want);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(Sent(), "");  // nothing echoed
    EXPECT_EQ(ScreenRowText(1), std::string(kScreenColumns, ' '));
  }
}

}  // namespace
}  // namespace tarvex
