// The built TARVEX10 with a caller on a pseudo-terminal, listing a catalogue whose records hold
// what an uploader's FILE_ID.DIZ (or an old catalogue) may carry to steer the caller's terminal:
// a window title, a clipboard write, a screen clear, a cursor hide, a bell, the byte 0x9B.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "e2e/pty_door.h"
#include "e2e/xterm_screen.h"

namespace tarvex {
namespace {

const std::string kColour = "\x1b[1;31mRed\x1b[0m";

// Where the UTF-8 text has a code point U+009B or a byte that is no part of a well-formed
// character; npos when there is none.
std::size_t FirstBadCharacter(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2
                               : lead >= 0xe0 && lead <= 0xef             ? 3
                               : lead >= 0xf0 && lead <= 0xf4             ? 4
                                                                          : 0;
    if (length == 0 || at + length > text.size()) return at;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80) return at;
    if (length == 2 && lead == 0xc2 && static_cast<unsigned char>(text[at + 1]) == 0x9b) return at;
    at += length;
  }
  return std::string::npos;
}

class HostileDescription : public e2e::PtyDoorTest {
 protected:
  std::string list;  // what the door sent for the list page
  std::string info;  // and for the Info screen

  void SetUp() override {
    PtyDoorTest::SetUp();
    if (HasFatalFailure()) return;
    FileRecord hostile;
    hostile.recordNumber = 1;
    hostile.name = "HOSTILE.ZIP";
    hostile.path = "files/HOSTILE.ZIP";
    hostile.size = "1234";
    hostile.date = "03/07/94";
    hostile.description[0] = "\x1b]0;owned\x07\x1b[2J" + kColour + " \x9b" "5\x07";
    hostile.description[1] = "\x1b]52;c;ZWNobw==\x07" "clip";
    hostile.description[2] = "More\x1b[?25l";
    FileRecord named;
    named.recordNumber = 2;
    named.name = "E\x1b[2JVIL.ZIP";
    named.path = "files/EVIL.ZIP";
    named.size = "1";
    named.date = "\x07" "3/07/94";
    std::string data(kRecordSize, '\0');
    for (const FileRecord& record : {hostile, named}) {
      RecordBytes bytes = EncodeRecord(record);
      data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    e2e::WriteText(directory + "/TARVEX.DAT", data);
  }

  // The list page and the Info screen of its first row, then out through the menu.
  void ListAndInfo(const std::vector<std::string>& environment, const std::string& promptEnd) {
    StartDoor(false, "", environment);
    ASSERT_TRUE(Expect("Press Any Key", 10000));
    Send("x");
    ASSERT_TRUE(Expect(promptEnd));
    std::size_t from = received.size();
    Send("V");
    ASSERT_TRUE(Expect("top"));
    ASSERT_TRUE(Expect(": "));
    list = received.substr(from);
    Send("I");
    ASSERT_TRUE(Expect("File Number : "));
    from = received.size();
    Send("1");
    ASSERT_TRUE(Expect("Continue"));
    ASSERT_TRUE(Expect("]"));
    info = received.substr(from);
    Send("\r");
    ASSERT_TRUE(Expect("top"));
    Send("S");
    ASSERT_TRUE(Expect(promptEnd));
    Send("Q");
    EXPECT_EQ(ExitCode(5000), 0);
  }

  // The screen as a terminal draws what came up to the end of the part.
  e2e::XtermScreen DrawnUpTo(const std::string& part) const {
    e2e::XtermScreen screen(25, 80);
    screen.Feed(received.substr(0, received.find(part) + part.size()));
    return screen;
  }

  // Nothing of the records steers the terminal: no control string, no bell, no cursor hide
  // anywhere, and no screen clear once the page's own clear has come.
  void NothingSteersTheTerminal() {
    EXPECT_EQ(received.find("\x1b]"), std::string::npos);
    EXPECT_EQ(received.find('\x07'), std::string::npos);
    EXPECT_EQ(received.find("\x1b[?25l"), std::string::npos);
    EXPECT_EQ(list.find("\x1b[2J", list.find("HOSTILE.ZIP")), std::string::npos) << list;
    EXPECT_EQ(info.find("\x1b[2J", info.find("File Info")), std::string::npos) << info;
    EXPECT_EQ(list.find("ZWNobw"), std::string::npos) << "the clipboard text is shown";
    EXPECT_NE(list.find("E    VIL.ZIP"), std::string::npos) << list;
  }
};

TEST_F(HostileDescription, ABbsTerminalGetsBlanksForTheSequencesAndTheColourAndCentSignAsTheyAre) {
  ListAndInfo({}, "\xaf\xaf ");
  if (HasFatalFailure()) return;
  NothingSteersTheTerminal();
  const std::string first = std::string(14, ' ') + kColour + " \x9b" "5 \x1b";
  EXPECT_NE(list.find(first), std::string::npos) << list;
  EXPECT_NE(list.find(std::string(16, ' ') + "clip"), std::string::npos) << list;
  EXPECT_NE(info.find(first), std::string::npos) << info;
  EXPECT_NE(info.find("More" + std::string(6, ' ') + "\x1b"), std::string::npos) << info;
}

// 0x9B is the cent sign of code page 437: a UTF-8 terminal gets it as U+00A2, never as the
// C1 control U+009B or as a raw byte it could take for one.
TEST_F(HostileDescription, AUtf8TerminalGetsTheCentSignAsItsCharacterAndNoC1Control) {
  ListAndInfo({"TARVEX_CHARSET=utf8"}, "»» ");
  if (HasFatalFailure()) return;
  NothingSteersTheTerminal();
  EXPECT_EQ(FirstBadCharacter(received), std::string::npos);
  const std::string first = std::string(14, ' ') + kColour + " \xc2\xa2" "5 \x1b";
  EXPECT_NE(list.find(first), std::string::npos) << list;
  EXPECT_NE(info.find(first), std::string::npos) << info;
  const e2e::XtermScreen listed = DrawnUpTo(list);
  EXPECT_EQ(listed.RowShowing("HOSTILE.ZIP"), 2) << listed.All();
  EXPECT_TRUE(listed.Shows("|" + std::string(14, ' ') + "Red ¢5")) << listed.All();
  EXPECT_TRUE(listed.Shows("[2] E    VIL.ZIP")) << listed.All();
  const e2e::XtermScreen shown = DrawnUpTo(info);
  EXPECT_EQ(shown.RowShowing("File Info"), 1) << shown.All();
  EXPECT_TRUE(shown.Shows(std::string(14, ' ') + "Red ¢5")) << shown.All();
}

}  // namespace
}  // namespace tarvex
