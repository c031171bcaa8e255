// The four help pages: their exact text, the More prompts, the colours of the character
// classes.
#include "console/help_screens.h"

#include <gtest/gtest.h>

#include <string>

#include "browse/browse_fixture.h"
#include "doorkit/keywait.h"
#include "harness/kit_ground.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

std::string Times(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// The lower edge of a heading box: 31 line characters between two corners make 33, the width of
// the heading above it. It has to stand before the pages, because globals in one file are built in
// the order of their definitions.
const std::string kClose = " \xc0" + Times("\xc4", 31) + "\xd9\r\n";

// Compared byte for byte, so each blank and line end counts. The page stops right after the
// prompt, and the next page's form feed follows without a line end.
const std::string kPage1 =
    "\f\r\n"
    " \xd5\xcd [D]......Download a File(s) \xcd\xb8\r\n" +
    kClose +
    "     This option allows transferring files from the BBS system to your\r\n"
    "     computer.\r\n"
    "\r\n"
    "     Following a request for download, if you haven't previously marked files\r\n"
    "     for download, you will be prompted for the name of the file to download.\r\n"
    "     You can only enter one file at a time.\r\n"
    "\r\n"
    "     When the program indicates it's \"Ready to Send\", you should begin your\r\n"
    "     own local transfer procedures using the same protocol selected when the\r\n"
    "     download was started.\r\n"
    "\r\n"
    "     TARVEX! will allow you to download files using protocols such as\r\n"
    "     Xmodem, Ymodem and Zmodem.\r\n"
    "\r\n"
    "More [Y/N] ";

// The dots in each heading pad its text to 27 characters, so that the three boxes line up with
// kClose.
const std::string kPage2 =
    "\f\r\n"
    " \xd5\xcd [V]............View File(s) \xcd\xb8\r\n" +
    kClose +
    "     This option allows you to display a list of all available files\r\n"
    "     for download.\r\n"
    "\r\n\r\n\r\n\r\n"
    " \xd5\xcd [F]...Download File(s) List \xcd\xb8\r\n" +
    kClose +
    "     This option allows you to create a list of all available files\r\n"
    "     and download to look through off line.\r\n"
    "\r\n\r\n\r\n"
    " \xd5\xcd [Q].............Quit to BBS \xcd\xb8\r\n" +
    kClose +
    "     This option Returns you back to the BBS.\r\n"
    "\r\n"
    "More [Y/N] ";

// The frame follows the form feed directly; the other pages send a line end first.
const std::string kPage3 =
    "\f"
    " \xda" + Times("\xc4", 75) + "\xbf\r\n"
    " \xb3 [L]ist Files         Detailed Description  of Prompt Commands             \xb3\r\n"
    " \xc0" + Times("\xc4", 75) + "\xd9\r\n"
    "\r\n"
    "   Below is a description of the available options.\r\n"
    "\r\n"
    "       [C]ont\r\n"
    "            This is the default response, and results in a continuation of\r\n"
    "            the file listing.  Since this is a default, simply pressing\r\n"
    "            [ENTER] will continue to the next screen full of files.\r\n"
    "\r\n"
    "       [H]elp\r\n"
    "            Displays this Help screen.\r\n"
    "\r\n"
    "       [M]ark\r\n"
    "            This choice allows you to mark files for Download by Selecting\r\n"
    "            a file number.\r\n"
    "\r\n"
    "More [Y/N] ";

// This page ends in [Press Any Key], so it takes one key of its own where the others take a yes or
// no.
const std::string kPage4 =
    "\f\r\n"
    "       [D]ownload\r\n"
    "            Allows you to begin downloading files.  If you haven't selected\r\n"
    "            any files using the [M]ark command, you're asked for the filename.\r\n"
    "\r\n"
    "       [I]nfo\r\n"
    "            This choice displays information on the selected file in the\r\n"
    "            Full/Detailed Information mode.  After entering in the number \r\n"
    "            of the file you wish information on, you will be presented with\r\n"
    "            with all the file information and fully detailed description of\r\n"
    "            the file if available.\r\n"
    "\r\n"
    "       [S]top\r\n"
    "            Stops the file listing display and returns to the Main Menu.\r\n"
    "\r\n\r\n"
    " \xda" + Times("\xc4", 25) + "     End of Help file    " + Times("\xc4", 25) + "\xbf\r\n"
    " \xd4" + Times("\xcd", 75) + "\xbe\r\n"
    "\r\n"
    "[Press Any Key]";

using HelpScreensTest = BrowseFixture;

TEST_F(HelpScreensTest, ShowsTheFourPagesExactlyAndTakesOneMoreKeyAtTheEnd) {
  // y, Enter and Y each answer a More prompt with yes, x satisfies the closing prompt and ! is
  // left over.
  Keys("y\rYx!");
  ASSERT_EQ(Run(HelpScreens), -1);
  // The pages alone must make up what was sent: an answer echoed to the caller would show up here.
  EXPECT_EQ(Sent(), kPage1 + kPage2 + kPage3 + kPage4);
  // The last key stays for whoever reads next.
  EXPECT_EQ(DoorReadKey(), '!');
}

TEST_F(HelpScreensTest, NoAtAnyMorePromptEndsTheHelpAtOnce) {
  struct Case {
    const char* keys;
    std::string sent;
  };
  // A blank counts as yes, so two blanks lead to page 3 and the n stops there. The ! after each n
  // must still be unread, which shows that a refusal skips the closing key prompt.
  const Case cases[] = {
      {"n!", kPage1},
      {"YN!", kPage1 + kPage2},
      {"  n!", kPage1 + kPage2 + kPage3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The cases share one session, so what the former one sent is dropped first; its ! was taken
    // by the check at the end of the loop.
    ForgetSent(scenario.fakes);
    Keys(c.keys);
    ASSERT_EQ(Run(HelpScreens), -1);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(DoorReadKey(), '!');
  }
}

TEST_F(HelpScreensTest, LettersAndDigitsTakeTheTextColourAndEverythingElseThePlainOne) {
  DoorSession.graphics = true;
  ScreenSetWindow(1, 1, 80, 23);
  // Code 47 "/" and 123 "{" are plain; 48 "0", 58 ":", 64 "@", 91 "[", 96 "`" and 122 "z" are
  // text; so is nothing above 122.
  HelpLine(std::string("/0:@[`z{~ \xc4\xdb"));
  EXPECT_EQ(ScreenRowText(1).substr(0, 12), "/0:@[`z{~ \xc4\xdb");
  // 0x03 marks the codes 48 to 122 and 0x0F the rest: one plain, six text, five plain.
  EXPECT_EQ(ScreenRowAttributes(1).substr(0, 12),
            "\x0f\x03\x03\x03\x03\x03\x03\x0f\x0f\x0f\x0f\x0f");
  EXPECT_EQ(ScreenWhereY(), 2);  // the line was ended
  HelpPrompt("More [Y/N] ");
  // A prompt uses the same split with 0x09 in place of 0x03: the two blanks and the slash stay
  // 0x0F, the letters and brackets turn 0x09.
  EXPECT_EQ(ScreenRowAttributes(2).substr(0, 11),
            "\x09\x09\x09\x09\x0f\x09\x09\x0f\x09\x09\x0f");
  EXPECT_EQ(ScreenWhereY(), 2);  // no line end after a prompt
  // Every character is sent after its own colour change.
  const std::string sent = scenario.Sent();
  EXPECT_GE(CountOf(sent, "\x1b["), 12 + 11);
}

TEST_F(HelpScreensTest, TheClosingKeyPromptIsBracketedInWhiteAndBlue) {
  DoorSession.graphics = true;
  Keys("yyy!");
  ASSERT_EQ(Run(HelpScreens), -1);
  int row = 0;
  // The row is searched for instead of fixed, since it depends on where the page's text ends up on
  // the screen. 0 means not found, and the assertion below stops the test before it is used as a
  // row.
  for (int r = 1; r <= 23; ++r)
    if (ScreenRowText(r).rfind("[Press Any Key]", 0) == 0) row = r;
  ASSERT_GT(row, 0);
  // The brackets are 0x0F and the 13 characters between them, blanks included, are 0x09, the
  // reverse of what HelpPrompt gives brackets and blanks.
  EXPECT_EQ(ScreenRowAttributes(row).substr(0, 15), "\x0f" + std::string(13, '\x09') + "\x0f");
}

}  // namespace
}  // namespace tarvex
