// The all-files list: TARVEX.TXT as the transfer program finds it, the protocol menu, the
// command lines of the configured program, and the list gone afterwards.
#include "door/all_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "browse/browse_fixture.h"
#include "catalogue/file_record.h"
#include "harness/kit_ground.h"
#include "screen/text_screen.h"

namespace tarvex {
namespace {

constexpr const char* kHeader = "File Name        Size          Date \r\n";
const std::string kMenu = "[A]bort\r\n[X]modem\r\n[Y]modem\r\n[Z]modem\r\n\r\nProtocol ";

class AllFilesTest : public BrowseFixture {
 protected:
  std::vector<std::string> listDuringRuns;

  std::string savedPath;

  // Only the test directory's transfer program counts, whatever the machine has on PATH.
  void SetUp() override {
    BrowseFixture::SetUp();
    if (const char* path = std::getenv("PATH")) savedPath = path;
    setenv("PATH", "/nonexistent", 1);
    DoorConfig.downloadProgram = "DSZ.EXE";
    DoorSession.comPort = 1;
    scenario.WriteFile("DSZ.EXE", "#!/bin/sh\n");
    scenario.fakes.process.onRun = [this](const RecordedRun&) {
      const std::string list = scenario.WorkFile("TARVEX.TXT");
      listDuringRuns.push_back(scenario.FileThere(list) ? scenario.ReadFile(list) : "<none>");
      ScreenSetCell(80, 25, Cell{'Q', 0x70});
    };
  }

  void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

  static FileRecord Record(const std::string& name, const std::string& size,
                           const std::string& date, std::vector<std::string> description) {
    FileRecord record;
    record.name = name;
    record.path = "/files/" + name;
    record.size = size;
    record.date = date;
    for (std::size_t i = 0; i < description.size(); ++i) record.description[i] = description[i];
    return record;
  }
};

TEST_F(AllFilesTest, TheListHoldsEveryRecordLaidOutInColumns) {
  FileRecord deleted = Record("**********", "77", "01/01/90", {"Gone"});
  deleted.deleted = 1;
  scenario.WriteCatalogue({
      Record("A.ZIP", "1234", "03/07/94", {"Test"}),
      Record("BIG.ARJ", "1234567", "12/31/01", {"One", "Two", "Three", "", "Five"}),
      Record("LONGDATE.ZIP", "5", "03/07/1994XY", {"Moved right"}),
      Record("NOFIRST.ZIP", "100", "01/02/03", {"", "Second only"}),
      Record("NODESC.ZIP", "0", "01/02/03", {}),
      deleted,
  });
  Keys("Z");
  ASSERT_EQ(Run(AllFilesList), -1);
  const std::string indent(36, ' ');
  const std::string expected = std::string(kHeader) +
                               "\r\n"
                               "A.ZIP           1,234      03/07/94 Test\r\n"
                               "\r\n"
                               "BIG.ARJ         1,234,567  12/31/01 One\r\n" +
                               indent + "Two\r\n" + indent + "Three\r\n" +
                               "\r\n"
                               "LONGDATE.ZIP    5          03/07/1994XYMoved right\r\n"
                               "\r\n"
                               "NOFIRST.ZIP     100        01/02/03 \r\n"
                               "\r\n"
                               "NODESC.ZIP      0          01/02/03 \r\n"
                               "\r\n"
                               "**********      77         01/01/90 Gone\r\n";
  ASSERT_EQ(listDuringRuns.size(), 1u);
  EXPECT_EQ(listDuringRuns[0], expected);
  EXPECT_FALSE(scenario.FileThere(scenario.WorkFile("TARVEX.TXT")));
}

// A record of an old catalogue that would clear the caller's terminal, set its title, write
// its clipboard or ring its bell, and the entry it makes: blanks there, colours kept.
const std::string kColour = "\x1b[1;31mRed\x1b[0m";
const std::string kIndent(36, ' ');

FileRecord HostileRecord() {
  FileRecord record;
  record.name = "E\x1b[2JVIL.ZIP";
  record.path = "/files/EVIL.ZIP";
  record.size = "1234";
  record.date = "\x07" "3/07/94";
  record.description[0] = "Title\x1b]0;owned\x07 ok";
  record.description[1] = "\x1b]52;c;ZWNobw==\x07" "clip";
  record.description[2] = "\x1b[2J" + kColour + " \x9b" "5\x07";
  return record;
}

const std::string kHostileEntry =
    "\r\n"
    "E    VIL.ZIP    1,234       3/07/94 Title" + std::string(10, ' ') + " ok\r\n" +
    kIndent + std::string(16, ' ') + "clip\r\n" + kIndent + "    " + kColour + " \x9b" "5 \r\n";

// The caller reads the list on a terminal.
TEST_F(AllFilesTest, AHostileRecordIsListedWithBlanksForWhatWouldSteerATerminal) {
  scenario.WriteCatalogue({HostileRecord()});
  Keys("Z");
  ASSERT_EQ(Run(AllFilesList), -1);
  ASSERT_EQ(listDuringRuns.size(), 1u);
  EXPECT_EQ(listDuringRuns[0], std::string(kHeader) + kHostileEntry);
}

// Hundreds of kilobytes of list, its entries of every length (the longest a record can make
// among them) falling across the blocks it is written in, from records whose fields hold
// leftovers behind their texts, as a catalogue another program wrote may: every entry whole,
// nothing of the leftovers in it.
TEST_F(AllFilesTest, AListOfManyBlocksHoldsEachEntryWholeAndNothingBehindTheTexts) {
  FileRecord longest = Record("LONGNAME.ZIP", "1234567", "12/31/1999XY", {});
  std::string longestEntry = "\r\nLONGNAME.ZIP    1,234,567  12/31/1999XY";
  for (int k = 0; k < kDescriptionLines; ++k) {
    longest.description[k] = std::string(41, char('a' + k)) + ".";
    longestEntry += (k > 0 ? kIndent : "") + longest.description[k] + "\r\n";
  }
  struct Kind {
    FileRecord record;
    std::string entry;
  };
  const Kind kinds[] = {
      {longest, longestEntry},
      {Record("A.ZIP", "20480K", "01/02/03", {"x"}),
       "\r\nA.ZIP           20480K     01/02/03 x\r\n"},
      {HostileRecord(), kHostileEntry},
      {Record("NODESC.ZIP", "0", "01/02/03", {}), "\r\nNODESC.ZIP      0          01/02/03 \r\n"},
  };
  std::string catalogue(kRecordSize, '\0');
  std::string expected = kHeader;
  for (int i = 0; i < 1200; ++i) {
    const Kind& kind = kinds[i % 4];
    RecordBytes bytes = EncodeRecord(kind.record);
    auto fillBehind = [&bytes](std::size_t at, std::size_t max) {
      for (std::size_t j = at + 1 + bytes[at]; j < at + 1 + max; ++j) bytes[j] = '#';
    };
    fillBehind(kSizeFieldAt, kSizeFieldMax);
    fillBehind(kNameFieldAt, kNameFieldMax);
    fillBehind(kDateFieldAt, kDateFieldMax);
    for (std::size_t k = 0; k < kDescriptionLines; ++k)
      fillBehind(kDescriptionFieldAt + k * kDescriptionFieldStride, kDescriptionFieldMax);
    catalogue.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    expected += kind.entry;
  }
  scenario.WriteFile("TARVEX.DAT", catalogue);
  Keys("Z");
  ASSERT_EQ(Run(AllFilesList), -1);
  ASSERT_EQ(listDuringRuns.size(), 1u);
  ASSERT_GT(expected.size(), 4u * 64 * 1024);
  EXPECT_EQ(listDuringRuns[0], expected);
}

TEST_F(AllFilesTest, AnEmptyCatalogueGivesTheHeaderAlone) {
  scenario.WriteCatalogue({});
  Keys("x");
  ASSERT_EQ(Run(AllFilesList), -1);
  EXPECT_EQ(listDuringRuns, std::vector<std::string>{kHeader});
}

TEST_F(AllFilesTest, EachProtocolRunsTheConfiguredProgramWithItsCommandLine) {
  struct Case {
    char key;
    std::vector<std::string> arguments;
    std::string shown;
  };
  const Case cases[] = {
      {'X', {"ha", "both", "sx"},
       "Xmodem\r\nReady to send file start your Xmodem download now!\r\n"},
      {'y', {"ha", "both", "sb"},
       "Ymodem\r\nReady to send file start your Ymodem download now!\r\n"},
      {'Z', {"sz", "port1"}, "Zmodem\r\n"},
  };
  scenario.WriteCatalogue({Record("A.ZIP", "1", "01/01/01", {"x"})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    scenario.fakes.process.runs.clear();
    ForgetSent(scenario.fakes);
    // A transfer that fails is not looked at: no message, nothing counted.
    scenario.fakes.process.results = {{0, 1}};
    Keys(std::string("?") + c.key);
    ASSERT_EQ(Run(AllFilesList), -1);
    ASSERT_EQ(scenario.fakes.process.runs.size(), 1u);
    EXPECT_EQ(scenario.fakes.process.runs[0].program, "DSZ.EXE");
    // The list is named in the session's own work place; the program sends it as TARVEX.TXT.
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(scenario.WorkFile("TARVEX.TXT"));
    EXPECT_EQ(scenario.fakes.process.runs[0].arguments, arguments);
    EXPECT_EQ(Sent(), "Download Files List\r\n" + kMenu + c.shown);
    EXPECT_EQ(ScreenCell(80, 25).character, ' ') << "status line redrawn";
    EXPECT_FALSE(scenario.FileThere(scenario.WorkFile("TARVEX.TXT")));
  }
  EXPECT_EQ(scenario.ReadCatalogue()[1].downloads, 0);
}

TEST_F(AllFilesTest, AbortDeletesTheListAndRunsNothing) {
  scenario.WriteCatalogue({Record("A.ZIP", "1", "01/01/01", {"x"})});
  Keys("a");
  ASSERT_EQ(Run(AllFilesList), -1);
  EXPECT_TRUE(scenario.fakes.process.runs.empty());
  EXPECT_EQ(Sent(), "Download Files List\r\n" + kMenu);
  EXPECT_FALSE(scenario.FileThere(scenario.WorkFile("TARVEX.TXT")));
}

TEST_F(AllFilesTest, AMissingTransferProgramIsIgnored) {
  std::remove("DSZ.EXE");
  scenario.WriteCatalogue({});
  Keys("Z");
  ASSERT_EQ(Run(AllFilesList), -1);
  EXPECT_EQ(Sent(), "Download Files List\r\n" + kMenu + "Zmodem\r\n");
  EXPECT_FALSE(scenario.FileThere(scenario.WorkFile("TARVEX.TXT")));
}

// Left for the end of the session, which removes the whole work place (see door_main_test).
TEST_F(AllFilesTest, TheListStaysWhenTheSessionEndsAtTheProtocolKey) {
  scenario.WriteCatalogue({});
  scenario.fakes.lineState.hangUpAtMs = scenario.fakes.clock.nowMs + 1000;
  EXPECT_EQ(Run(AllFilesList), 0);
  EXPECT_EQ(scenario.ReadFile(scenario.WorkFile("TARVEX.TXT")), kHeader);
}

}  // namespace
}  // namespace tarvex
