#include "doorkit/dropfiles.h"

#include <filesystem>

#include "startup_fixture.h"

namespace tarvex {
namespace {

struct Caller {
  std::string userName;
  std::int32_t lineSpeed;
  std::int16_t comPort;
  std::int16_t securityLevel;
  std::int16_t minutesLeft;
  bool graphics;
};

void ExpectCaller(const Caller& want, const std::string& context) {
  EXPECT_EQ(DoorSession.userName, want.userName) << context;
  EXPECT_EQ(DoorSession.lineSpeed, want.lineSpeed) << context;
  EXPECT_EQ(DoorSession.comPort, want.comPort) << context;
  EXPECT_EQ(DoorSession.securityLevel, want.securityLevel) << context;
  EXPECT_EQ(DoorSession.minutesLeft, want.minutesLeft) << context;
  EXPECT_EQ(DoorSession.graphics, want.graphics) << context;
  // Nothing outside the reader's table is touched.
  EXPECT_EQ(DoorSession.irqOverride, 0) << context;
  EXPECT_EQ(DoorSession.doorTitle, "") << context;
}

// One text format: its fixture, what it gives, and the messages it fails with.
struct Format {
  const char* keyword;
  const char* fixture;
  const char* diskName;  // spelled in another case than the reader spells it
  const char* messageName;
  const char* readFailureLead;
  const char* readFailureEnd;
  int lastLineRead;
  Caller caller;
};

const Format kFormats[] = {
    {"GAP", "door.sys", "Door.Sys", "DOOR.SYS", "\xfe ERROR: Could not read from file: ", "", 20,
     {"JOHN Q. PUBLIC", 19200, 2, 110, 47, true}},
    {"RBBS", "dorinfo1.def", "DORINFO1.DEF", "DORINFO1.DEF", "\xfe ERROR reading from file: ", "",
     12, {"MARY MAJOR", 2400, 1, 30, 55, true}},
    {"WC", "callinfo.bbs", "CallInfo.BBS", "CALLINFO.BBS", "\xfe ERROR reading from file: ", "!",
     35, {"PETER PAN", 9600, 3, 20, 38, true}},
    {"SF", "sfdoors.dat", "SFDOORS.DAT", "SFDOORS.DAT", "\xfe ERROR reading from file: ", "!", 24,
     {"WENDY DARLING", 9600, 4, 25, 61, true}},
    {"WWIV", "chain.txt", "chain.txt", "CHAIN.TXT", "\xfe ERROR reading from file: ", "!", 21,
     {"JAMES HOOK", 38400, 3, 200, 59, true}},
    {"TRIBBS", "tribbs.sys", "TriBBS.sys", "TRIBBS.SYS", "\xfe ERROR reading from file: ", "!",
     13, {"TINKER BELL", 2400, 1, 75, 33, false}},
};

const Format& FormatFor(const std::string& keyword) {
  for (const Format& format : kFormats)
    if (keyword == format.keyword) return format;
  throw std::invalid_argument(keyword);
}

class DropFileReaders : public StartupKitTest {
 protected:
  void SetUp() override {
    StartupKitTest::SetUp();
    DoorConfig.dropPath = Folder();
  }

  std::string ReadFailure(const Format& format) const {
    return FatalLine(format.readFailureLead + MessageFolder() + format.messageName +
                     format.readFailureEnd);
  }

  // Reads with a fresh session; the exit code, or -1 when the reader returned.
  int Read(const std::string& keyword) {
    DoorSession = SessionRecord{};
    fakes.terminal.plainOutput.clear();
    return ExitCode([&] { EXPECT_TRUE(ReadDropFile(keyword)); });
  }

  // The format's fixture with one line (1-based) replaced.
  void WriteWithLine(const Format& format, int line, const std::string& text) {
    std::vector<std::string> lines = FixtureLines(format.fixture);
    lines.at(line - 1) = text;
    WriteFile(format.diskName, Lines(lines));
  }

  // A PCBOARD.SYS record naming a USERS record, and a USERS file of three callers.
  void WritePcboard(const std::string& speed, unsigned userRecord, char port = '2') {
    std::string record(128, ' ');
    record[11] = 'N';
    record.replace(18, 5, speed);
    record[23] = char(userRecord & 0xFF);
    record[24] = char(userRecord >> 8);
    std::string name = "  ANNE BONNY";
    name.resize(25, ' ');
    record.replace(84, 25, name);
    record[109] = char(0xFE);  // -2 minutes: signed little-endian
    record[110] = char(0xFF);
    record[125] = port;
    WriteFile("pcboard.sys", record);
    std::string users(1200, '\0');
    users[107] = 10;
    users[507] = 20;
    users[907] = char(250);
    WriteFile("users", users);
  }
};

TEST_F(DropFileReaders, EveryFormatFillsItsFieldsFromAFileSpelledInAnyCase) {
  for (const Format& format : kFormats) {
    WriteFile(format.diskName, Fixture(format.fixture));
    ASSERT_EQ(Read(format.keyword), -1) << format.keyword << Output();
    ExpectCaller(format.caller, format.keyword);
    EXPECT_EQ(Output(), "") << format.keyword;
    std::filesystem::remove(format.diskName);
  }
}

TEST_F(DropFileReaders, PcboardTakesTheCallerFromItsRecordAndTheUsersFile) {
  WriteFile("PCBOARD.SYS", Fixture("pcboard.sys"));
  WriteFile("USERS", Fixture("USERS"));
  ASSERT_EQ(Read("PCB"), -1) << Output();
  ExpectCaller({"CAPTAIN NEMO", 9600, 2, 200, 88, true}, "PCB");
}

TEST_F(DropFileReaders, PcboardVariations) {
  struct Case {
    std::string speed;
    unsigned userRecord;
    char port;
    Caller want;
  };
  const Case cases[] = {
      {"Local", 1, '0', {"ANNE BONNY", 0, 0, 10, -2, false}},
      {" 9600", 2, '1', {"ANNE BONNY", 9600, 1, 20, -2, false}},
      {"14400", 3, ' ', {"ANNE BONNY", 14400, -16, 250, -2, false}},  // bytes 800-1199
  };
  for (const Case& c : cases) {
    WritePcboard(c.speed, c.userRecord, c.port);
    ASSERT_EQ(Read("PCB"), -1) << c.speed << Output();
    ExpectCaller(c.want, c.speed);
  }
}

TEST_F(DropFileReaders, PcboardFailures) {
  const std::string pcboardRead = FatalLine("\xfe ERROR reading from file: " + MessageFolder() +
                                            "PCBOARD.SYS!");
  const std::string usersRead = FatalLine("\xfe ERROR reading from file: " + MessageFolder() + "USERS!");

  WritePcboard("2400 ", 0);
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), usersRead) << "record 0";
  EXPECT_EQ(DoorSession.userName, "") << "nothing is filled before both records are read";

  WritePcboard("2400 ", 4);
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), usersRead) << "record past the end";

  WritePcboard("2400 ", 1);
  WriteFile("pcboard.sys", Fixture("pcboard.sys").substr(0, 127));
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), pcboardRead) << "short record";

  std::filesystem::remove("users");
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), FatalLine("\xfe ERROR: " + MessageFolder() + "USERS not found!"));

  std::filesystem::create_directory("users");
  WritePcboard("2400 ", 1);  // writes nothing into the directory
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), FatalLine("\xfe ERROR opening file:  " + MessageFolder() + "USERS!"));

  std::filesystem::remove("pcboard.sys");
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), FatalLine("\xfe ERROR: " + MessageFolder() + "PCBOARD.SYS not found!"));
}

TEST_F(DropFileReaders, MissingFileNamesItInCapitalsWithTheDropPath) {
  const std::pair<const char*, const char*> names[] = {
      {"GAP", "DOOR.SYS"},         {"RBBS", "DORINFO1.DEF"}, {"WC", "CALLINFO.BBS"},
      {"SF", "SFDOORS.DAT"},       {"WWIV", "CHAIN.TXT"},    {"TRIBBS", "TRIBBS.SYS"},
      {"PCB", "PCBOARD.SYS"},
  };
  for (const auto& [keyword, name] : names) {
    EXPECT_EQ(Read(keyword), 0) << keyword;
    EXPECT_EQ(Output(), FatalLine(std::string("\xfe ERROR: ") + MessageFolder() + name + " not found!"));
  }
}

TEST_F(DropFileReaders, UnknownKeywordIsNoReader) {
  EXPECT_FALSE(ReadDropFile("gap"));
  EXPECT_FALSE(ReadDropFile("GAP "));
  EXPECT_FALSE(ReadDropFile(""));
  EXPECT_EQ(Output(), "");
}

TEST_F(DropFileReaders, DirectoryInPlaceOfTheFileCannotBeOpened) {
  std::filesystem::create_directory("door.sys");
  EXPECT_EQ(Read("GAP"), 0);
  EXPECT_EQ(Output(), FatalLine("\xfe ERROR opening file:  " + MessageFolder() + "DOOR.SYS!"));
}

TEST_F(DropFileReaders, LineVariationsGiveTheirDocumentedValues) {
  struct Case {
    const char* keyword;
    int line;
    std::string text;
    Caller want;
  };
  const Caller door = FormatFor("GAP").caller;
  const Caller wc = FormatFor("WC").caller;
  const Case cases[] = {
      // COM0: is a local session whatever line 2 holds.
      {"GAP", 1, "COM0:", {door.userName, 0, 0, 110, 47, true}},
      {"GAP", 1, "COM", {door.userName, 0, 0, 110, 47, true}},
      {"GAP", 1, "COMX:", {door.userName, 0, 0, 110, 47, true}},
      {"GAP", 20, "NG", {door.userName, 19200, 2, 110, 47, false}},
      {"GAP", 20, "gr", {door.userName, 19200, 2, 110, 47, false}},
      {"GAP", 20, "GR ", {door.userName, 19200, 2, 110, 47, false}},
      {"GAP", 19, "-3", {door.userName, 19200, 2, 110, -3, true}},
      {"GAP", 10, std::string(300, 'N'), {std::string(255, 'N'), 19200, 2, 110, 47, true}},
      {"RBBS", 8, "", {"MARY ", 2400, 1, 30, 55, true}},
      {"RBBS", 4, "COM0", {"MARY MAJOR", 2400, 0, 30, 55, true}},  // speed whatever the port
      {"RBBS", 10, "0", {"MARY MAJOR", 2400, 1, 30, 55, false}},
      {"WC", 2, "0", {wc.userName, 2400, 3, 20, 38, true}},
      {"WC", 2, "1", {wc.userName, 300, 3, 20, 38, true}},
      {"WC", 2, "2", {wc.userName, 1200, 3, 20, 38, true}},
      {"WC", 2, "4", {wc.userName, 19200, 3, 20, 38, true}},
      {"WC", 2, "5", {wc.userName, 0, 3, 20, 38, true}},
      {"WC", 2, "7", {wc.userName, 0, 3, 20, 38, true}},  // leaves the initial 0
      {"WC", 2, "Z", {wc.userName, 2400, 3, 20, 38, true}},
      {"WC", 2, "", {wc.userName, 2400, 3, 20, 38, true}},
      {"WC", 6, "MONO", {wc.userName, 9600, 3, 20, 38, false}},
      {"WWIV", 16, "59", {"JAMES HOOK", 38400, 3, 200, 0, true}},
      {"WWIV", 16, "-61", {"JAMES HOOK", 38400, 3, 200, -1, true}},
      // Ten hours in seconds do not fit 16 bits, the minutes do.
      {"WWIV", 16, "36000", {"JAMES HOOK", 38400, 3, 200, 600, true}},
      {"WWIV", 14, "0", {"JAMES HOOK", 38400, 3, 200, 59, false}},
      {"SF", 10, "True", {"WENDY DARLING", 9600, 4, 25, 61, false}},
      {"SF", 6, "0", {"WENDY DARLING", 9600, 0, 25, 61, true}},
      {"TRIBBS", 6, "Y", {"TINKER BELL", 2400, 1, 75, 33, true}},
      {"TRIBBS", 4, "32767", {"TINKER BELL", 2400, 1, 32767, 33, false}},
  };
  for (const Case& c : cases) {
    const Format& format = FormatFor(c.keyword);
    std::filesystem::remove(format.diskName);
    WriteWithLine(format, c.line, c.text);
    std::string context = std::string(c.keyword) + " line " + std::to_string(c.line) + " '" +
                          c.text.substr(0, 20) + "'";
    ASSERT_EQ(Read(c.keyword), -1) << context << Output();
    ExpectCaller(c.want, context);
  }
}

TEST_F(DropFileReaders, DoorSysLocalSessionSkipsWhateverLineTwoHolds) {
  const Format& format = FormatFor("GAP");
  for (const char* line2 : {"", "FAST", "99999999999"}) {
    std::vector<std::string> lines = FixtureLines(format.fixture);
    lines[0] = "COM0:";
    lines[1] = line2;
    WriteFile(format.diskName, Lines(lines));
    ASSERT_EQ(Read("GAP"), -1) << line2 << Output();
    EXPECT_EQ(DoorSession.lineSpeed, 0) << line2;
    EXPECT_EQ(DoorSession.minutesLeft, 47) << line2;
  }
}

TEST_F(DropFileReaders, EmptyNumberLineTakesTheNextLineAndShiftsTheRest) {
  std::vector<std::string> lines = FixtureLines("door.sys");
  lines[14] = "";     // line 15: empty, so the level comes from line 16
  lines[15] = "120";
  lines[18] = "x";    // line 19 is now skipped as line 18
  lines[19] = "50";   // line 20 is read as line 19, the minutes
  lines[20] = "GR";   // line 21 as line 20
  WriteFile("door.sys", Lines(lines));
  ASSERT_EQ(Read("GAP"), -1) << Output();
  EXPECT_EQ(DoorSession.securityLevel, 120);
  EXPECT_EQ(DoorSession.minutesLeft, 50);
  EXPECT_TRUE(DoorSession.graphics);
}

TEST_F(DropFileReaders, BadLinesGiveTheReadFailureOfTheirFormat) {
  struct Case {
    const char* keyword;
    int line;
    std::string text;
  };
  const Case cases[] = {
      {"GAP", 15, "SYSOP"},           // a letter where the level stands
      {"GAP", 4, "X"},                // a number that is not kept is still checked
      {"GAP", 2, "FAST"},             // the speed of a COM2: session
      {"GAP", 15, "99999999999"},     // beyond 32 bits
      {"GAP", 15, "40000"},           // beyond the 16-bit level
      {"GAP", 19, "-32769"},
      {"RBBS", 5, "FAST,N,8,1"},
      {"RBBS", 12, "lots"},
      {"WC", 35, "Y"},
      {"WC", 4, "65536"},
      {"SF", 6, "COM1"},
      {"SF", 24, ""},                 // the last line empty: nothing follows to read
      {"WWIV", 16, "3600.000"},
      {"WWIV", 16, "99999999999"},
      {"WWIV", 16, "2147483647"},     // 35791394 minutes do not fit
      {"WWIV", 21, "70000"},
      {"TRIBBS", 11, "NODE"},
      {"TRIBBS", 13, "2400BPS"},
  };
  for (const Case& c : cases) {
    const Format& format = FormatFor(c.keyword);
    std::filesystem::remove(format.diskName);
    WriteWithLine(format, c.line, c.text);
    std::string context = std::string(c.keyword) + " line " + std::to_string(c.line) + " '" +
                          c.text + "'";
    EXPECT_EQ(Read(c.keyword), 0) << context;
    EXPECT_EQ(Output(), ReadFailure(format)) << context;
  }
}

TEST_F(DropFileReaders, DamagedFixturesGiveTheReadFailure) {
  struct Case {
    const char* keyword;
    const char* fixture;
  };
  for (const Case& c : {Case{"GAP", "door_junk.sys"}, Case{"GAP", "door_overflow.sys"},
                        Case{"WC", "callinfo_ctrlz.bbs"}}) {
    const Format& format = FormatFor(c.keyword);
    WriteFile(format.diskName, Fixture(c.fixture));
    EXPECT_EQ(Read(c.keyword), 0) << c.fixture;
    EXPECT_EQ(Output(), ReadFailure(format)) << c.fixture;
    std::filesystem::remove(format.diskName);
  }
}

TEST_F(DropFileReaders, LongNameLineIsCutAndTheRestStillRead) {
  WriteFile("DOOR.SYS", Fixture("door_long_name.sys"));
  ASSERT_EQ(Read("GAP"), -1) << Output();
  EXPECT_EQ(DoorSession.userName, std::string(255, 'X'));
  EXPECT_EQ(DoorSession.minutesLeft, 47);
}

TEST_F(DropFileReaders, EveryFormatReadsTheSameWithLfOnlyOrCrOnlyLines) {
  for (const Format& format : kFormats) {
    for (const char* end : {"\n", "\r"}) {
      std::string content;
      for (const std::string& line : FixtureLines(format.fixture)) content += line + end;
      WriteFile(format.diskName, content);
      ASSERT_EQ(Read(format.keyword), -1) << format.keyword << Output();
      ExpectCaller(format.caller, format.keyword);
    }
    std::filesystem::remove(format.diskName);
  }
}

// A BBS that crashed while writing its drop file: cut after every line, the reader either
// reads everything it needs or stops with its read failure.
TEST_F(DropFileReaders, FileCutAtEveryLineReadsFullyOrFailsCleanly) {
  for (const Format& format : kFormats) {
    std::vector<std::string> lines = FixtureLines(format.fixture);
    for (std::size_t kept = 0; kept <= lines.size(); ++kept) {
      WriteFile(format.diskName,
                Lines(std::vector<std::string>(lines.begin(), lines.begin() + kept)));
      std::string context = std::string(format.keyword) + " cut after " + std::to_string(kept);
      if (int(kept) >= format.lastLineRead) {
        ASSERT_EQ(Read(format.keyword), -1) << context << Output();
        ExpectCaller(format.caller, context);
      } else {
        EXPECT_EQ(Read(format.keyword), 0) << context;
        EXPECT_EQ(Output(), ReadFailure(format)) << context;
      }
    }
    std::filesystem::remove(format.diskName);
  }
}

TEST_F(DropFileReaders, FileCutAtEveryByteNeverGivesAnotherMessage) {
  for (const Format& format : kFormats) {
    std::string content = Fixture(format.fixture);
    for (std::size_t kept = 0; kept <= content.size(); ++kept) {
      WriteFile(format.diskName, content.substr(0, kept));
      int code = Read(format.keyword);
      std::string context = std::string(format.keyword) + " cut at byte " + std::to_string(kept);
      if (code == -1)
        EXPECT_EQ(Output(), "") << context;
      else
        EXPECT_EQ(Output(), ReadFailure(format)) << context;
    }
    std::filesystem::remove(format.diskName);
  }
}

TEST(DropFileHelpers, TrimSpacesRemovesBlanksOnly) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"  Local ", "Local"}, {"     ", ""}, {"", ""}, {"\t9600 ", "\t9600"}, {"A B", "A B"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    TrimSpaces(text);
    EXPECT_EQ(text, c.want) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace tarvex
