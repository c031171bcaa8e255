/*
 * Checks the line editor by typing keys and comparing the text stored, the echo sent to the caller
 * and the local screen. InputText and InputUpper share the editing rules, but InputUpper turns a
 * to z into capitals and sends no line end when the entry closes. Each entry replaces the old
 * contents of the string, ends at Enter or byte 14 and must leave no key unread.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "doorkit/console.h"
#include "doorkit/serial.h"
#include "doorkit/session.h"
#include "harness/fakes.h"
#include "harness/kit_ground.h"
#include "platform/signals.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

// Steps back, writes a blank over the character and steps back again, which leaves the cursor
// where the next one goes.
const std::string kRubOut = "\b \b";

std::string Times(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpKitGround(fakes);
    DoorSession.graphics = false;  // the echo alone, without colour sequences
    CallerOnLine();
  }
  void TearDown() override { TearDownKitGround(); }

  FakePlatform fakes;
};

TEST_F(LineInputTest, EditsTheLineAndEchoesWhatItStores) {
  struct Case {
    const char* name;
    bool upper;  // InputUpper, else InputText
    int maxLength;
    std::string typed;
    std::string want;
    std::string echo;  // everything the caller received
  };
  // With a limit of 3, d and e are dropped, so the backspace removes c and ab remains. Ctrl-U and
  // Ctrl-X send one rub-out for each stored character, which is why an empty line sends none.
  const Case cases[] = {
      {"Enter on an empty line", false, 35, "\r", "", "\r\n"},
      {"Enter on an empty line, upper", true, 35, "\r", "", ""},
      {"a plain line keeps its case", false, 35, "Abc d\r", "Abc d", "Abc d\r\n"},
      {"past the limit nothing is stored or echoed", false, 3, "abcde\x08\r", "ab",
       "abc" + kRubOut + "\r\n"},
      {"backspace on an empty line writes nothing", false, 5, "\x08x\r", "x", "x\r\n"},
      {"Ctrl-U erases the whole line", false, 10, "abcde\x15\r", "", "abcde" + Times(kRubOut, 5) + "\r\n"},
      {"Ctrl-X erases the whole line", false, 10, "abcde\x18" "f\r", "f",
       "abcde" + Times(kRubOut, 5) + "f\r\n"},
      {"Ctrl-U on an empty line writes nothing", false, 10, "\x15\r", "", "\r\n"},
      {"byte 14 ends like Enter", false, 10, "ab\x0e", "ab", "ab\r\n"},
      {"upper-cases a to z only", true, 12, "aB1z-\xe1\r", "AB1Z-", "AB1Z-"},
      {"line feed, delete, escape, tab and high bytes are ignored", false, 10,
       "a\n\x7f\x1b\t\x80\xff" "b\r", "ab", "ab\r\n"},
      {"maxLength 0 accepts nothing", false, 0, "abc\r", "", "\r\n"},
      {"a negative maxLength accepts nothing", true, -1, "abc\r", "", ""},
      {"at most 255 characters", false, 300, std::string(260, 'x') + "\r", std::string(255, 'x'),
       std::string(255, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetSent(fakes);
    fakes.terminal.keys.clear();
    fakes.terminal.Type(c.typed);
    // Starts filled so that text left over from before the call would show, above all in the cases
    // that accept nothing.
    std::string text = "old contents";
    if (c.upper) {
      InputUpper(text, c.maxLength);
    } else {
      InputText(text, c.maxLength);
    }
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(CallerReceived(fakes), c.echo);
    EXPECT_TRUE(fakes.terminal.keys.empty());  // the terminating key was the last one taken
  }
}

TEST_F(LineInputTest, CallerKeysEditTheLocalScreenToo) {
  // c is rubbed out and d takes its place in column 3, so the cursor ends in column 4.
  fakes.CallerTypes("abc\x08" "d\r");
  std::string text;
  InputUpper(text, 12);
  EXPECT_EQ(text, "ABD");
  EXPECT_EQ(ScreenRowText(1).substr(0, 4), "ABD ");
  EXPECT_EQ(ScreenWhereX(), 4);  // InputUpper leaves the cursor behind the text
  EXPECT_EQ(ScreenWhereY(), 1);
}

}  // namespace
}  // namespace tarvex
