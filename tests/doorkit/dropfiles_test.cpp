/*
 * Puts drop files in the drop path, runs ReadDropFile on them and checks either the caller left in
 * the global DoorSession or the fatal message printed. The text formats share the table kFormats,
 * so a test can alter one line of a fixture and expect one changed field; the binary PCB record
 * has its own builder. Read resets the session and the captured output, but not the files, so
 * tests whose cases could see each other's files remove them in between. File names here are
 * relative, so the working directory has to be the folder DoorConfig.dropPath names.
 */
#include "doorkit/dropfiles.h"

#include <cstdlib>
#include <filesystem>

#include "startup_fixture.h"

namespace tarvex {
namespace {

// The tables below fill this by position: name, speed, port, level, minutes, graphics. Port, level
// and minutes have the same type, so two of them swapped in a row still compile. A local session
// is expected as speed 0.
struct Caller {
  std::string userName;
  std::int32_t lineSpeed;
  std::int16_t comPort;
  std::int16_t securityLevel;
  std::int16_t minutesLeft;
  bool graphics;
};

// Uses EXPECT throughout, so one bad case reports all its wrong fields at once. The context has to
// name the table row, since the cases of a loop fail on the same source line.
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
  // Matched exactly by ReadDropFile; "gap" and "GAP " select no reader.
  const char* keyword;
  const char* fixture;
  const char* diskName;  // spelled in another case than the reader spells it
  // The spelling the messages use whatever the file on disk is called: Door.Sys is reported as
  // DOOR.SYS.
  const char* messageName;
  // ReadFailure puts the folder and messageName between this lead and readFailureEnd. GAP has a
  // wording of its own and an empty end; the other formats share one lead, and RBBS alone of those
  // has no "!" after the name.
  const char* readFailureLead;
  const char* readFailureEnd;
  // Counted from 1. A file cut after this many lines must still give the full caller, and one line
  // fewer must give the read failure: GAP reads with 20 lines and fails with 19.
  int lastLineRead;
  // What the unaltered fixture gives; the line variations start from these values.
  Caller caller;
};

// PCB has no row here, so the loops over this table and FormatFor cover text formats only. A new
// row is picked up by the tests that cut files and change line ends, which hold its lastLineRead
// to the exact line.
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
    {"DOOR32", "door32.sys", "door32.sys", "DOOR32.SYS", "\xfe ERROR reading from file: ", "!",
     10, {"Sam Synchro", 38400, 0, 20, 45, true}},
};

// The sysop's environment setting for one case (unset when value is null), gone after it.
class Setting {
 public:
  // Keeps only the pointer to the name, so the name has to outlive the object; the string literals
  // passed here do.
  Setting(const char* name, const char* value) : name_(name) {
    // An empty string is set as an empty value, which is another case than a null pointer: the
    // DOOR32 table tests both. The last argument lets setenv replace a value that is already
    // there.
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  // Runs as well when a failed ASSERT leaves the test early, so the setting does not reach the
  // tests that follow.
  ~Setting() { unsetenv(name_); }
  // A copy would unset the variable at its own end while the first object still stands for it.
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  const char* name_;
};

// Returns a reference into the static table, so callers may keep it. A keyword without a row,
// "PCB" included, throws instead of giving some default format, so a mistyped case cannot pass
// unnoticed.
const Format& FormatFor(const std::string& keyword) {
  for (const Format& format : kFormats)
    if (keyword == format.keyword) return format;
  throw std::invalid_argument(keyword);
}

class DropFileReaders : public StartupKitTest {
 protected:
  void SetUp() override {
    StartupKitTest::SetUp();
    // Set once for the whole test: Read replaces DoorSession but leaves DoorConfig alone.
    DoorConfig.dropPath = Folder();
  }

  std::string ReadFailure(const Format& format) const {
    // Builds the whole expected output, not a part to search for. For WC that is the lead, the
    // folder, "CALLINFO.BBS" and "!"; for GAP nothing follows the name.
    return FatalLine(format.readFailureLead + MessageFolder() + format.messageName +
                     format.readFailureEnd);
  }

  // Reads with a fresh session; the exit code, or -1 when the reader returned.
  int Read(const std::string& keyword) {
    // Without this a field the reader forgets would still hold the value of the case before and
    // pass. Clearing the output likewise lets a test compare the message of this read alone.
    DoorSession = SessionRecord{};
    fakes.terminal.plainOutput.clear();
    // The inner EXPECT is reached only when the reader comes back, and then the keyword must have
    // been a known one. A reader that stops with a fatal message ends with exit code 0, so tests
    // look for -1 on success and 0 on failure.
    return ExitCode([&] { EXPECT_TRUE(ReadDropFile(keyword)); });
  }

  // The format's fixture with one line (1-based) replaced.
  void WriteWithLine(const Format& format, int line, const std::string& text) {
    std::vector<std::string> lines = FixtureLines(format.fixture);
    lines.at(line - 1) = text;
    WriteFile(format.diskName, Lines(lines));
  }

  // A PCBOARD.SYS record naming a USERS record, and a USERS file of three callers.
  void WritePcboard(const std::string& speed, unsigned userRecord, char port = '2',
                    const std::string& portSpeed = "     ") {
    // The fields below sit at fixed offsets in 128 bytes, so each replacement must be as long as
    // what it replaces. Both speeds therefore have to be passed with exactly five characters, as
    // in "2400 " or " 9600"; a shorter one would pull every later field forward.
    std::string record(128, ' ');
    // PcboardVariations expects graphics to be false with this byte.
    record[11] = 'N';
    record.replace(13, 5, portSpeed);
    record.replace(18, 5, speed);
    // Low byte first: record 2 is stored as 02 00.
    record[23] = char(userRecord & 0xFF);
    record[24] = char(userRecord >> 8);
    // The leading blanks here and the padding to 25 characters must both be gone from the name
    // read, which is "ANNE BONNY". The padding also keeps the minutes at offset 109.
    std::string name = "  ANNE BONNY";
    name.resize(25, ' ');
    record.replace(84, 25, name);
    record[109] = char(0xFE);  // -2 minutes: signed little-endian
    record[110] = char(0xFF);
    record[125] = port;
    WriteFile("pcboard.sys", record);
    // Three records of 400 bytes with the level at offset 107 of each. Record n starts at (n - 1)
    // * 400, so record 3 covers bytes 800 to 1199 and its level is at 907.
    std::string users(1200, '\0');
    users[107] = 10;
    users[507] = 20;
    // 250 does not fit a signed char, so this level comes out as 250 only when the byte is read as
    // unsigned.
    users[907] = char(250);
    WriteFile("users", users);
  }
};

TEST_F(DropFileReaders, EveryFormatFillsItsFieldsFromAFileSpelledInAnyCase) {
  for (const Format& format : kFormats) {
    // diskName differs in case from the reader's own spelling for most formats, so on a file
    // system that tells case apart the file is found only by a search that ignores it.
    WriteFile(format.diskName, Fixture(format.fixture));
    // ASSERT rather than EXPECT: after a failed read the session holds no caller worth comparing,
    // and the message is printed with the failure.
    ASSERT_EQ(Read(format.keyword), -1) << format.keyword << Output();
    ExpectCaller(format.caller, format.keyword);
    EXPECT_EQ(Output(), "") << format.keyword;
    std::filesystem::remove(format.diskName);
  }
}

// Level 200 is the one value that comes from USERS here.
// PcboardWithoutUsersTakesTheLevelFromUsersSysOrZero reads the same record without that file and
// gets level 0 with the other five fields unchanged.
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
  // Offset 13 holds five blanks in these cases, so "Local" leaves the speed at 0. User records 1,
  // 2 and 3 give levels 10, 20 and 250. The port is its character minus '0' with no range check: a
  // blank is 32 - 48 = -16.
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

// No number at offset 18 (a word, digits cut by a NUL): the rate at 13 makes a caller on a
// port 1-4 remote. A number at 18 is the rate whatever 13 and the port say.
TEST_F(DropFileReaders, PcboardRateAtThirteenWhenEighteenIsNoNumber) {
  struct Case {
    std::string speed;
    std::string portSpeed;
    char port;
    std::int32_t lineSpeed;
  };
  // The explicit length 5 keeps the NUL inside the string; without it the text would end after
  // four characters and shift the record. Ports '0', '5' and ' ' lie outside 1 to 4, so the rate
  // at 13 is ignored for them, and 0 or a negative number there is no rate either. "    0" at 18
  // does count as a number, so it gives 0 although 57600 stands at 13.
  const Case cases[] = {
      {"Telne", "57600", '1', 57600},
      {std::string("3840\0", 5), "38400", '2', 38400},
      {"Local", "38400", '4', 38400},
      {"Local", " 9600", '3', 9600},
      {"Local", "Local", '1', 0},
      {"Local", "38400", '0', 0},  // no port: a local session
      {"Local", "38400", '5', 0},
      {"Local", "38400", ' ', 0},
      {"Local", "    0", '1', 0},
      {"Local", "-9600", '1', 0},
      {"Local", std::string("3840\0", 5), '1', 0},
      {"Local", "\x1b[2J ", '1', 0},
      {"     ", "19200", '1', 19200},
      {"14400", "57600", '1', 14400},
      {"14400", "57600", ' ', 14400},
      {"    0", "57600", '1', 0},
  };
  for (const Case& c : cases) {
    // User record 2 exists in each case, so only the two speeds and the port decide the outcome.
    WritePcboard(c.speed, 2, c.port, c.portSpeed);
    const std::string context = "'" + c.speed + "' '" + c.portSpeed + "' port '" + c.port + "'";
    ASSERT_EQ(Read("PCB"), -1) << context << Output();
    EXPECT_EQ(DoorSession.lineSpeed, c.lineSpeed) << context;
    // The port is kept as the record has it even where it rules out the rate at 13: '5' gives port
    // 5 with speed 0.
    EXPECT_EQ(DoorSession.comPort, c.port - '0') << context;
  }
}

// The steps build on each other's files, so their order matters: each one leaves in place what the
// next does not replace.
TEST_F(DropFileReaders, PcboardFailures) {
  const std::string pcboardRead = FatalLine("\xfe ERROR reading from file: " + MessageFolder() +
                                            "PCBOARD.SYS!");
  const std::string usersRead = FatalLine("\xfe ERROR reading from file: " + MessageFolder() + "USERS!");

  // User records count from 1, so 0 names none and is reported as a failed read of USERS.
  WritePcboard("2400 ", 0);
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), usersRead) << "record 0";
  EXPECT_EQ(DoorSession.userName, "") << "nothing is filled before both records are read";

  // USERS has 1200 bytes, so record 4 would start exactly at its end.
  WritePcboard("2400 ", 4);
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), usersRead) << "record past the end";

  WritePcboard("2400 ", 1);
  // Overwrites the good record just written with one that is a single byte short of 128; USERS
  // stays readable, so the message can only be about PCBOARD.SYS.
  WriteFile("pcboard.sys", Fixture("pcboard.sys").substr(0, 127));
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), pcboardRead) << "short record";

  // A directory of that name exists but cannot be opened as a file, which gives the "opening"
  // message and not "reading" or "not found". Its wording has two blanks after the colon.
  std::filesystem::remove("users");
  std::filesystem::create_directory("users");
  WritePcboard("2400 ", 1);  // writes nothing into the directory
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), FatalLine("\xfe ERROR opening file:  " + MessageFolder() + "USERS!"));

  // The directory "users" is still there, so this also shows that PCBOARD.SYS is looked for before
  // USERS: the message names PCBOARD.SYS.
  std::filesystem::remove("pcboard.sys");
  EXPECT_EQ(Read("PCB"), 0);
  EXPECT_EQ(Output(), FatalLine("\xfe ERROR: " + MessageFolder() + "PCBOARD.SYS not found!"));
}

TEST_F(DropFileReaders, MissingFileNamesItInCapitalsWithTheDropPath) {
  // No file is written, so nothing has to be removed between the keywords. RBBS names DORINFO1.DEF
  // here although it can also read another node's file.
  const std::pair<const char*, const char*> names[] = {
      {"GAP", "DOOR.SYS"},         {"RBBS", "DORINFO1.DEF"}, {"WC", "CALLINFO.BBS"},
      {"SF", "SFDOORS.DAT"},       {"WWIV", "CHAIN.TXT"},    {"TRIBBS", "TRIBBS.SYS"},
      {"PCB", "PCBOARD.SYS"},      {"DOOR32", "DOOR32.SYS"},
  };
  for (const auto& [keyword, name] : names) {
    EXPECT_EQ(Read(keyword), 0) << keyword;
    EXPECT_EQ(Output(), FatalLine(std::string("\xfe ERROR: ") + MessageFolder() + name + " not found!"));
  }
}

// Calls ReadDropFile directly because Read expects it to return true. An unknown keyword is left
// to the caller: it returns false, prints nothing and does not exit.
TEST_F(DropFileReaders, UnknownKeywordIsNoReader) {
  EXPECT_FALSE(ReadDropFile("gap"));
  EXPECT_FALSE(ReadDropFile("GAP "));
  EXPECT_FALSE(ReadDropFile(""));
  EXPECT_EQ(Output(), "");
}

// "door.sys" is found in spite of its case, so the failure comes from opening it and not from a
// missing name.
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
  // These two supply the user name for their rows, which then spell out only the numbers.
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
      {"RBBS", 10, "2", {"MARY MAJOR", 2400, 1, 30, 55, true}},  // ENiGMA's ANSI
      {"RBBS", 10, "3", {"MARY MAJOR", 2400, 1, 30, 55, false}},
      {"RBBS", 10, "2 ", {"MARY MAJOR", 2400, 1, 30, 55, false}},
      {"WC", 2, "0", {wc.userName, 2400, 3, 20, 38, true}},
      {"WC", 2, "1", {wc.userName, 300, 3, 20, 38, true}},
      {"WC", 2, "2", {wc.userName, 1200, 3, 20, 38, true}},
      {"WC", 2, "4", {wc.userName, 19200, 3, 20, 38, true}},
      {"WC", 2, "5", {wc.userName, 0, 3, 20, 38, true}},
      // Synchronet's codes: 6 is 38400, any other code on a port a remote caller at 38400.
      {"WC", 2, "6", {wc.userName, 38400, 3, 20, 38, true}},
      {"WC", 2, "7", {wc.userName, 38400, 3, 20, 38, true}},
      {"WC", 2, "-1", {wc.userName, 38400, 3, 20, 38, true}},
      {"WC", 29, "COM0", {wc.userName, 9600, 0, 20, 38, true}},
      {"WC", 2, "Z", {wc.userName, 2400, 3, 20, 38, true}},
      {"WC", 2, "", {wc.userName, 2400, 3, 20, 38, true}},
      {"WC", 6, "MONO", {wc.userName, 9600, 3, 20, 38, false}},
      {"WWIV", 16, "59", {"JAMES HOOK", 38400, 3, 200, 0, true}},
      {"WWIV", 16, "-61", {"JAMES HOOK", 38400, 3, 200, -1, true}},
      // Ten hours in seconds do not fit 16 bits, the minutes do.
      {"WWIV", 16, "36000", {"JAMES HOOK", 38400, 3, 200, 600, true}},
      {"WWIV", 14, "0", {"JAMES HOOK", 38400, 3, 200, 59, false}},
      // WWIV's seconds with decimals: the whole seconds before the point.
      {"WWIV", 16, "   3540.00", {"JAMES HOOK", 38400, 3, 200, 59, true}},
      {"WWIV", 16, "3599.99", {"JAMES HOOK", 38400, 3, 200, 59, true}},
      {"WWIV", 16, "3600.", {"JAMES HOOK", 38400, 3, 200, 60, true}},
      {"WWIV", 16, "-0.50", {"JAMES HOOK", 38400, 3, 200, 0, true}},
      {"WWIV", 20, "KB", {"JAMES HOOK", 0, 3, 200, 59, true}},  // a local session
      {"WWIV", 20, "kb", {"JAMES HOOK", 0, 3, 200, 59, true}},
      // Numbers too wide for their 16-bit field take its nearest end.
      {"GAP", 15, "70000", {door.userName, 19200, 2, 32767, 47, true}},
      {"GAP", 15, "40000", {door.userName, 19200, 2, 32767, 47, true}},
      {"GAP", 19, "-32769", {door.userName, 19200, 2, 110, -32768, true}},
      {"WC", 4, "65536", {wc.userName, 9600, 3, 32767, 38, true}},
      {"WWIV", 16, "2147483647", {"JAMES HOOK", 38400, 3, 200, 32767, true}},
      {"WWIV", 16, "1966020.00", {"JAMES HOOK", 38400, 3, 200, 32767, true}},
      {"WWIV", 21, "70000", {"JAMES HOOK", 38400, 32767, 200, 59, true}},
      {"SF", 7, "40000", {"WENDY DARLING", 9600, 4, 25, 32767, true}},
      {"TRIBBS", 7, "-40000", {"TINKER BELL", 2400, 1, 75, -32768, false}},
      {"SF", 10, "True", {"WENDY DARLING", 9600, 4, 25, 61, false}},
      {"SF", 6, "0", {"WENDY DARLING", 9600, 0, 25, 61, true}},
      {"TRIBBS", 6, "Y", {"TINKER BELL", 2400, 1, 75, 33, true}},
      {"TRIBBS", 4, "32767", {"TINKER BELL", 2400, 1, 32767, 33, false}},
      // DOOR32.SYS: comm type 0 is a local session whatever the speed says.
      {"DOOR32", 1, "0", {"Sam Synchro", 0, 0, 20, 45, true}},
      {"DOOR32", 1, "1", {"Sam Synchro", 38400, 0, 20, 45, true}},
      {"DOOR32", 3, "0", {"Sam Synchro", 38400, 0, 20, 45, true}},  // telnet without a speed
      {"DOOR32", 3, "115200", {"Sam Synchro", 115200, 0, 20, 45, true}},
      {"DOOR32", 10, "0", {"Sam Synchro", 38400, 0, 20, 45, false}},
      {"DOOR32", 10, "2", {"Sam Synchro", 38400, 0, 20, 45, true}},  // Avatar, RIP, all: ANSI
      {"DOOR32", 10, "3", {"Sam Synchro", 38400, 0, 20, 45, true}},
      {"DOOR32", 10, "4", {"Sam Synchro", 38400, 0, 20, 45, true}},
      {"DOOR32", 6, "", {"Sammy", 38400, 0, 20, 45, true}},  // no real name: the alias
      {"DOOR32", 6, "   ", {"Sammy", 38400, 0, 20, 45, true}},
      {"DOOR32", 8, "99999", {"Sam Synchro", 38400, 0, 32767, 45, true}},
  };
  for (const Case& c : cases) {
    const Format& format = FormatFor(c.keyword);
    std::filesystem::remove(format.diskName);
    WriteWithLine(format, c.line, c.text);
    // Shows at most 20 characters, as one case has a line of 300.
    std::string context = std::string(c.keyword) + " line " + std::to_string(c.line) + " '" +
                          c.text.substr(0, 20) + "'";
    ASSERT_EQ(Read(c.keyword), -1) << context << Output();
    ExpectCaller(c.want, context);
  }
}

// The files today's BBS packages write, each in its writer's layout and line ends.
TEST_F(DropFileReaders, FilesOfTodaysWritersGiveTheirCallers) {
  struct Case {
    const char* writer;
    const char* keyword;
    // Usually one file; a PCB case may add a USERS or USERS.SYS file that holds the level.
    std::vector<std::pair<const char*, const char*>> files;  // fixture, name in the drop path
    Caller want;
  };
  // The PCB cases that bring no user file expect level 0, and those with one expect its level, 20
  // or 200. The DORINFO2.DEF case relies on no other DORINFO file being there.
  const Case cases[] = {
      {"WWIV 5 remote: seconds with decimals", "WWIV", {{"wwiv5_chain.txt", "CHAIN.TXT"}},
       {"Nora Newcomer", 38400, 1, 10, 59, true}},
      {"WWIV 5 local: KB for the speed", "WWIV", {{"wwiv5_local_chain.txt", "CHAIN.TXT"}},
       {"Nora Newcomer", 0, 0, 10, 240, true}},
      {"Mystic 1.10 local", "WWIV", {{"mystic_local_chain.txt", "chain.txt"}},
       {"Milo Mystic", 0, 0, 20, 90, true}},
      {"WWIV 5 PCBOARD.SYS alone", "PCB", {{"wwiv5_pcboard.sys", "PCBOARD.SYS"}},
       {"NORA NEWCOMER", 38400, 1, 0, 59, true}},
      {"Synchronet PCBOARD.SYS with USERS.SYS", "PCB",
       {{"synchronet_pcboard.sys", "PCBOARD.SYS"}, {"synchronet_users.sys", "USERS.SYS"}},
       {"SAM SYNCHRO", 38400, 1, 20, 45, true}},
      // Offset 18 no number, the caller's rate at 13.
      {"WWIV PCBOARD.SYS: 3840 and a NUL", "PCB", {{"wwiv_nul_pcboard.sys", "PCBOARD.SYS"}},
       {"NORA NEWCOMER", 38400, 1, 0, 59, true}},
      {"Synchronet PCBOARD.SYS: Telne", "PCB",
       {{"synchronet_telnet_pcboard.sys", "PCBOARD.SYS"}, {"synchronet_users.sys", "USERS.SYS"}},
       {"SAM SYNCHRO", 57600, 1, 20, 45, true}},
      {"Icy Board PCBOARD.SYS: Local for a telnet caller", "PCB",
       {{"icyboard_pcboard.sys", "PCBOARD.SYS"}}, {"IRIS ICEBERG", 38400, 1, 0, 30, true}},
      {"PCBoard local: Local in both", "PCB",
       {{"pcboard_local.sys", "PCBOARD.SYS"}, {"USERS", "USERS"}},
       {"CAPTAIN NEMO", 0, 2, 200, 88, true}},
      {"Synchronet DORINFO on node 2", "RBBS", {{"synchronet_dorinfo2.def", "DORINFO2.DEF"}},
       {"SAM SYNCHRO", 38400, 1, 20, 45, true}},
      {"Synchronet CALLINFO at 38400", "WC", {{"synchronet_callinfo.bbs", "CALLINFO.BBS"}},
       {"SAM SYNCHRO", 38400, 1, 20, 45, true}},
      {"Synchronet CALLINFO at another rate", "WC",
       {{"synchronet_callinfo_other.bbs", "CALLINFO.BBS"}}, {"SAM SYNCHRO", 38400, 1, 20, 45, true}},
      {"ENiGMA DORINFO with graphics 2", "RBBS", {{"enigma_dorinfo1.def", "DORINFO1.DEF"}},
       {"ENNY ENIGMA", 38400, 1, 10, 60, true}},
      {"numbers too wide for their fields", "GAP", {{"wide_numbers_door.sys", "DOOR.SYS"}},
       {"BIG SPENDER", 38400, 1, 32767, 32767, true}},
      {"control bytes in the name", "GAP", {{"control_name_door.sys", "DOOR.SYS"}},
       {"NEW [2J ]0;OWNED USER  ", 38400, 1, 10, 47, true}},
      {"DOOR32.SYS with handles only, LF lines, no speed", "DOOR32",
       {{"handles_only_door32.sys", "door32.sys"}}, {"Zed Zero", 38400, 0, 30, 90, true}},
      {"Synchronet DOOR.SYS for its sysop", "GAP", {{"synchronet_door.sys", "DOOR.SYS"}},
       {"SAM SYNCHRO", 38400, 1, 90, 45, true}},
      {"ENiGMA DOOR.SYS", "GAP", {{"enigma_door.sys", "DOOR.SYS"}},
       {"Enny Enigma", 57600, 1, 30, 60, true}},
      {"Synchronet DOOR32.SYS for a socket door", "DOOR32",
       {{"synchronet_door32.sys", "door32.sys"}}, {"Sam Synchro", 38400, 0, 20, 45, true}},
      {"Mystic DOOR32.SYS", "DOOR32", {{"mystic_door32.sys", "door32.sys"}},
       {"Milo Mystic", 38400, 0, 20, 90, true}},
  };
  for (const Case& c : cases) {
    for (const auto& [fixture, name] : c.files) WriteFile(name, Fixture(fixture));
    ASSERT_EQ(Read(c.keyword), -1) << c.writer << Output();
    ExpectCaller(c.want, c.writer);
    EXPECT_EQ(Output(), "") << c.writer;
    // A USERS.SYS left behind would give its level 20 to the next PCB case that has no user file
    // and expects 0.
    for (const auto& [fixture, name] : c.files) std::filesystem::remove(name);
  }
}

// DOOR32.SYS names the caller's line itself: the descriptor of line 2, with telnet for comm
// type 2 unless the sysop says otherwise. Comm type 0 has no line whatever line 2 holds, and a
// handle of -1 none of its own: both are the line the sysop names for COM1, when one is named.
// A handle that is no descriptor is kept, so that the start stops with the line's error.
TEST_F(DropFileReaders, Door32CommTypeAndHandleChooseTheLine) {
  struct Case {
    const char* commType;
    const char* handle;
    const char* com1;    // TARVEX_COM1, null: unset
    const char* telnetSetting;  // TARVEX_TELNET, null: unset
    bool byHandle;
    std::int32_t lineHandle;
    bool telnet;
    std::int16_t comPort;
    std::int32_t lineSpeed;  // line 3 says 57600
  };
  const Case cases[] = {
      {"2", "7", nullptr, nullptr, true, 7, true, 0, 57600},
      {"1", "4", nullptr, nullptr, true, 4, false, 0, 57600},
      {"0", "0", nullptr, nullptr, false, -1, false, 0, 0},
      {"0", "", nullptr, nullptr, false, -1, false, 0, 0},
      {"0", "COM1", nullptr, nullptr, false, -1, false, 0, 0},
      {"2", "0", nullptr, nullptr, true, 0, true, 0, 57600},
      // Telnet as the sysop says; anything but 0 and 1 keeps the comm type's.
      {"2", "7", nullptr, "0", true, 7, false, 0, 57600},
      {"1", "4", nullptr, "1", true, 4, true, 0, 57600},
      {"2", "7", nullptr, "yes", true, 7, true, 0, 57600},
      {"1", "4", nullptr, "", true, 4, false, 0, 57600},
      // No descriptor has the number: the line's error comes at start.
      {"2", "-1", nullptr, nullptr, true, -1, true, 0, 57600},
      {"1", "-5", nullptr, nullptr, true, -5, false, 0, 57600},
      {"2", "-1", "", nullptr, true, -1, true, 0, 57600},  // empty names no line
      // The line named for COM1, with its own telnet setting (the line's, when it is opened).
      {"0", "-1", "stdio", nullptr, false, -1, false, 1, 57600},
      {"0", "COM1", "fd:5", nullptr, false, -1, false, 1, 57600},
      {"0", "9", "fd:5", "1", false, -1, false, 1, 57600},
      {"2", "-1", "fd:5", nullptr, false, -1, false, 1, 57600},
      {"1", "-1", "/dev/ttyUSB0", nullptr, false, -1, false, 1, 57600},
      {"2", "7", "fd:5", nullptr, true, 7, true, 0, 57600},  // a handle of its own wins
  };
  for (const Case& c : cases) {
    // Both settings must be in place before Read and live until the end of this pass, so each case
    // starts with the two variables unset.
    Setting com1("TARVEX_COM1", c.com1);
    Setting telnet("TARVEX_TELNET", c.telnetSetting);
    std::vector<std::string> lines = FixtureLines("door32.sys");
    lines[0] = c.commType;
    lines[1] = c.handle;
    lines[2] = "57600";
    WriteFile("DOOR32.SYS", Lines(lines));
    std::string context = std::string("type ") + c.commType + " handle '" + c.handle +
                          "' COM1 " + (c.com1 ? c.com1 : "unset") + " telnet " +
                          (c.telnetSetting ? c.telnetSetting : "unset");
    ASSERT_EQ(Read("DOOR32"), -1) << context << Output();
    EXPECT_EQ(DoorSession.lineByHandle, c.byHandle) << context;
    EXPECT_EQ(DoorSession.lineHandle, c.lineHandle) << context;
    EXPECT_EQ(DoorSession.telnet, c.telnet) << context;
    EXPECT_EQ(DoorSession.comPort, c.comPort) << context;
    EXPECT_EQ(DoorSession.lineSpeed, c.lineSpeed) << context;
    // The session also keeps the full path of the file that was read.
    EXPECT_EQ(DoorSession.dropFile, Folder() + "DOOR32.SYS") << context;
  }
  // Only COM1 is a DOOR32.SYS caller's port; a speed of 0 is 38400, as on a handle.
  {
    Setting com2("TARVEX_COM2", "stdio");
    // Comm type 0, no handle and speed 0. Both reads below use this same file; only the
    // environment changes between them.
    WriteFile("DOOR32.SYS", Lines({"0", "-1", "0", "BBS", "1", "Sam", "S", "20", "45", "1"}));
    ASSERT_EQ(Read("DOOR32"), -1) << Output();
    EXPECT_EQ(DoorSession.lineSpeed, 0) << "COM2 named";
  }
  // TARVEX_COM2 was unset at the closing brace above, so the change from speed 0 to 38400 comes
  // from COM1 alone.
  Setting com1("TARVEX_COM1", "stdio");
  ASSERT_EQ(Read("DOOR32"), -1) << Output();
  EXPECT_EQ(DoorSession.lineSpeed, 38400) << "COM1 named";
  EXPECT_EQ(DoorSession.comPort, 1);
}

TEST_F(DropFileReaders, UnknownSpeedCodeWithoutAPortStaysALocalSession) {
  std::vector<std::string> lines = FixtureLines("callinfo.bbs");
  lines[1] = "7";
  lines[28] = "COM0";
  WriteFile("callinfo.bbs", Lines(lines));
  ASSERT_EQ(Read("WC"), -1) << Output();
  EXPECT_EQ(DoorSession.lineSpeed, 0);
  EXPECT_EQ(DoorSession.comPort, 0);
}

TEST_F(DropFileReaders, DorinfoOfAnotherNodeIsReadWhenItIsTheOnlyOne) {
  struct Case {
    std::vector<const char*> names;  // written with dorinfo1.def's content
    const char* read;                // the one of them read, nullptr for "not found"
    const char* messageName;
  };
  // Exactly one character may stand between DORINFO and .DEF, so DORINFO12.DEF is no match.
  // DORINFO1.DEF wins over any other node's file. Without it, two candidates leave no way to
  // choose, and the reader reports DORINFO1.DEF as not found instead of picking one.
  const Case cases[] = {
      {{"DORINFO2.DEF"}, "DORINFO2.DEF", "DORINFO2.DEF"},
      {{"dorinfoa.def"}, "dorinfoa.def", "DORINFOA.DEF"},  // node 10, in hexadecimal
      {{"DORINFO1.DEF", "DORINFO2.DEF"}, "DORINFO1.DEF", "DORINFO1.DEF"},
      {{"DORINFO2.DEF", "DORINFO3.DEF"}, nullptr, nullptr},
      {{"DORINFO12.DEF"}, nullptr, nullptr},
      {{"DORINFO2.TXT", "XORINFO2.DEF"}, nullptr, nullptr},
  };
  const std::string notFound =
      FatalLine("\xfe ERROR: " + MessageFolder() + "DORINFO1.DEF not found!");
  for (const Case& c : cases) {
    std::string context = c.names[0] + std::string(c.names.size() > 1 ? " and another" : "");
    for (const char* name : c.names) WriteFile(name, Fixture("dorinfo1.def"));
    if (c.read != nullptr) {
      ASSERT_EQ(Read("RBBS"), -1) << context << Output();
      ExpectCaller(FormatFor("RBBS").caller, context);
      // A damaged file is named as the file it is.
      WriteFile(c.read, "x\r\n");
      // One line is far short of the 12 the format needs. The message has to name the file
      // actually chosen, in capitals: dorinfoa.def is reported as DORINFOA.DEF.
      EXPECT_EQ(Read("RBBS"), 0) << context;
      EXPECT_EQ(Output(), FatalLine("\xfe ERROR reading from file: " + MessageFolder() +
                                    c.messageName))
          << context;
    } else {
      EXPECT_EQ(Read("RBBS"), 0) << context;
      EXPECT_EQ(Output(), notFound) << context;
    }
    // A file left over would be a second candidate and turn the next "only one" case into "not
    // found".
    for (const char* name : c.names) std::filesystem::remove(name);
  }
}

TEST_F(DropFileReaders, PcboardWithoutUsersTakesTheLevelFromUsersSysOrZero) {
  // USERS.SYS of the given length holding level 20 at offset 145 when it reaches that far.
  auto usersSys = [](std::size_t length, unsigned level) {
    std::string file(length, '\0');
    // The level takes bytes 145 and 146, so 147 bytes are the shortest file that holds it; at 146
    // bytes the level is 0.
    if (length >= 147) {
      file[145] = char(level & 0xFF);
      file[146] = char(level >> 8);
    }
    return file;
  };
  struct Case {
    const char* context;
    std::vector<std::pair<std::string, std::string>> files;  // beside PCBOARD.SYS
    std::int16_t level;
  };
  // 0xFFFF is read as 65535 and held at 32767, not taken as -1. A USERS.SYS that is short or a
  // directory just gives level 0, whereas a USERS that cannot be opened or read stops the reader.
  // With both files there, USERS decides: 200 and not 20.
  const Case cases[] = {
      {"no user file", {}, 0},
      {"USERS.SYS", {{"USERS.SYS", usersSys(258, 20)}}, 20},
      {"users.sys in lower case", {{"users.sys", usersSys(147, 20)}}, 20},
      {"USERS.SYS too short", {{"USERS.SYS", usersSys(146, 20)}}, 0},
      {"USERS.SYS level beyond 16 bits signed", {{"USERS.SYS", usersSys(258, 0xFFFF)}}, 32767},
      {"USERS.SYS a directory", {{"USERS.SYS/", ""}}, 0},
      {"USERS beside USERS.SYS", {{"USERS", Fixture("USERS")}, {"USERS.SYS", usersSys(258, 20)}},
       200},
  };
  for (const Case& c : cases) {
    WriteFile("PCBOARD.SYS", Fixture("pcboard.sys"));
    for (const auto& [name, content] : c.files) {
      // A trailing slash in the table marks an entry to be made as a directory.
      if (name.ends_with("/"))
        std::filesystem::create_directory(name);
      else
        WriteFile(name, content);
    }
    ASSERT_EQ(Read("PCB"), -1) << c.context << Output();
    ExpectCaller({"CAPTAIN NEMO", 9600, 2, c.level, 88, true}, c.context);
    for (const auto& [name, content] : c.files) std::filesystem::remove(name);
  }
}

TEST_F(DropFileReaders, ControlBytesInTheNameShowAsBlanks) {
  struct Case {
    const char* keyword;
    int line;
    std::string text;
    std::string want;
  };
  // The length is given because the text has a NUL at index 5. Five of the ten bytes are control
  // bytes: 1B, 00, 07, 09 and 7F.
  const std::string evil = std::string("A\x1b[2J\x00\x07\tB\x7f", 10);
  const Case cases[] = {
      {"GAP", 10, evil, "A [2J   B "},
      {"RBBS", 7, evil, "A [2J   B  MAJOR"},
      {"RBBS", 8, evil, "MARY A [2J   B "},
      {"WC", 1, evil, "A [2J   B "},
      {"SF", 2, evil, "A [2J   B "},
      {"WWIV", 3, evil, "A [2J   B "},
      {"TRIBBS", 2, evil, "A [2J   B "},
      {"DOOR32", 6, evil, "A [2J   B "},
      {"GAP", 10, "M\x81LLER \xfe\xff", "M\x81LLER \xfe\xff"},  // code page 437 letters stay
  };
  for (const Case& c : cases) {
    const Format& format = FormatFor(c.keyword);
    std::filesystem::remove(format.diskName);
    WriteWithLine(format, c.line, c.text);
    ASSERT_EQ(Read(c.keyword), -1) << c.keyword << Output();
    EXPECT_EQ(DoorSession.userName, c.want) << c.keyword << " line " << c.line;
  }

  std::string record = Fixture("pcboard.sys");
  // Replaces "CAPTA" with five bytes, two of them control bytes, so "IN NEMO" stays where it was.
  record.replace(84, 5, std::string("\x1b[5m\x00", 5));
  WriteFile("PCBOARD.SYS", record);
  WriteFile("USERS", Fixture("USERS"));
  ASSERT_EQ(Read("PCB"), -1) << Output();
  // The leading blank remains although the record's own leading blanks are trimmed, so trimming
  // has to come before control bytes are turned into blanks.
  EXPECT_EQ(DoorSession.userName, " [5m IN NEMO");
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

// A line that is no number stops the reader instead of counting as 0. Width matters in two steps:
// 70000 fits 32 bits and is held at 32767 in the line variations, while 99999999999 does not fit
// and fails here.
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
      {"GAP", 2, "KB"},               // only CHAIN.TXT's speed knows the word
      {"RBBS", 5, "FAST,N,8,1"},
      {"RBBS", 12, "lots"},
      {"WC", 35, "Y"},
      {"SF", 6, "COM1"},
      {"SF", 24, ""},                 // the last line empty: nothing follows to read
      {"WWIV", 16, "3600.0a"},
      {"WWIV", 16, "3600,00"},
      {"WWIV", 16, "36.00.00"},
      {"WWIV", 16, ".50"},
      {"WWIV", 16, "99999999999.00"},  // the whole part beyond 32 bits
      {"WWIV", 11, "200.00"},          // only the seconds carry decimals
      {"WWIV", 20, "KBPS"},
      {"WWIV", 21, "KB"},
      {"TRIBBS", 11, "NODE"},
      {"TRIBBS", 13, "2400BPS"},
      {"DOOR32", 1, "3"},       // no such comm type
      {"DOOR32", 1, "-1"},
      {"DOOR32", 1, "TELNET"},
      {"DOOR32", 2, "SOCKET"},
      {"DOOR32", 10, "ANSI"},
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
  // The fixture is stored under the format's usual name, so the expected message names DOOR.SYS or
  // CALLINFO.BBS and not the fixture.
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
  // Minutes come nine lines after the name, so 47 shows that the cut-off part of the name was
  // dropped and not read as the next line.
  EXPECT_EQ(DoorSession.minutesLeft, 47);
}

TEST_F(DropFileReaders, EveryFormatReadsTheSameWithLfOnlyOrCrOnlyLines) {
  for (const Format& format : kFormats) {
    // A lone CR and a lone LF each have to end a line, and the result must equal that of the
    // untouched fixture.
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
    // Starts with an empty file and ends with the whole fixture, so both ends of the range are
    // read too.
    for (std::size_t kept = 0; kept <= lines.size(); ++kept) {
      WriteFile(format.diskName,
                Lines(std::vector<std::string>(lines.begin(), lines.begin() + kept)));
      std::string context = std::string(format.keyword) + " cut after " + std::to_string(kept);
      // For RBBS 11 lines must fail and 12 must read. Lines past lastLineRead are never missed, so
      // cutting them off changes nothing.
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

// A cut inside a number can leave a shorter valid one, 19200 becoming 192, so the values are not
// compared. The only outcomes allowed are a silent success or the format's own read failure.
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

// Works on both ends and leaves inner blanks alone. A tab is no blank, so "\t9600 " loses only its
// last character, and a text of blanks becomes empty.
TEST(DropFileHelpers, TrimSpacesRemovesBlanksOnly) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"  Local ", "Local"}, {"     ", ""}, {"", ""}, {"\t9600 ", "\t9600"}, {"A B", "A B"},
  };
  for (const Case& c : cases) {
    // TrimSpaces edits its argument in place, so it gets a copy and the original stays for the
    // message.
    std::string text = c.text;
    TrimSpaces(text);
    EXPECT_EQ(text, c.want) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace tarvex
