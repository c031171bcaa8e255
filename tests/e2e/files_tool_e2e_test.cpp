// The built tarvex-files in a temporary door directory, on real archives made by zip and arj
// and on catalogues written byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "e2e/catalogue_files.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// One finished run of the tool: its exit code and everything it wrote to standard output and
// standard error.
struct Outcome {
  // Stays -1 when the command did not end by an exit, so it cannot be mistaken for one of the
  // tool's own codes 0 to 3.
  int code = -1;
  std::string out;
  std::string err;
};

// Makes one shell word of any text, so blanks, dollar signs and backslashes reach the program as
// they are. Inside single quotes the shell gives no character a meaning but the closing quote
// itself.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  // A quote in the text closes the quoting, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Gives each test an empty door directory of its own. Write, Shell and WriteCatalogue set it up,
// Tool runs the built program in it, and Read and Catalogue look at what the program left there.
// Names passed to these helpers are relative to that directory.
class FilesToolTest : public ::testing::Test {
 protected:
  fs::path dir;

  void SetUp() override {
    // Two random numbers in the name keep test processes that run at the same time out of each
    // other's directories.
    std::random_device random;
    dir = fs::temp_directory_path() /
          ("tarvex-files-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs a shell command in the door directory (to make archives), and expects it to work.
  void Shell(const std::string& command) {
    // The cd holds for this one shell only; the test process keeps its own working directory,
    // which is why the other helpers go through dir.
    ASSERT_EQ(std::system(("cd " + Quoted(dir.string()) + " && " + command).c_str()), 0)
        << command;
  }

  // Runs tarvex-files through the shell with the door directory as its working directory, which is
  // where it looks for TARVEX.DAT. Each argument is quoted on its own, so a name with a blank or a
  // leading dash arrives as one argument.
  Outcome Tool(const std::vector<std::string>& arguments) {
    std::string command = "cd " + Quoted(dir.string()) + " && " +
                          Quoted(std::string(TARVEX_BINARY_DIR) + "/tarvex-files");
    for (const std::string& arg : arguments) command += " " + Quoted(arg);
    // Two separate files keep output and messages apart for exact comparison. Standard input is
    // empty, so the tool cannot sit waiting for a terminal.
    command += " >.out 2>.err </dev/null";
    Outcome outcome;
    int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. The tool is the last command of the
    // shell's line, so the shell's exit code is the tool's.
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = Read(".out");
    outcome.err = Read(".err");
    // The captures go at once, so they are not among the files of the door directory when the test
    // looks at it or runs the next command.
    fs::remove(dir / ".out");
    fs::remove(dir / ".err");
    return outcome;
  }

  // Replaces the whole file if it exists, and makes the folders on the way to it. Binary mode
  // writes CR LF and control bytes unchanged.
  void Write(const std::string& name, const std::string& content) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << content;
  }
  // A file that does not exist reads as an empty string, the same as an empty file; tests that
  // care about the difference ask fs::exists.
  std::string Read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Writes TARVEX.DAT from the records as they are given. Nothing is renumbered or checked, so a
  // test can store a wrong record number; tail adds raw bytes after the last record.
  void WriteCatalogue(const std::vector<FileRecord>& records, const std::string& tail = "") {
    // The file starts with one blank record as a placeholder, so record n lies at n * kRecordSize
    // and the first real record has number 1.
    std::string bytes(kRecordSize, '\0');
    for (const FileRecord& record : records) {
      RecordBytes encoded = EncodeRecord(record);
      bytes.append(encoded.begin(), encoded.end());
    }
    Write("TARVEX.DAT", bytes + tail);
  }
  // Every record after the placeholder.
  std::vector<FileRecord> Catalogue() const { return e2e::CatalogueRecords(dir.string()); }
};

// A plausible record for a path, with the name equal to the path. Size and date are fixed text and
// need not match a file on disk. The number should be the record's position unless the test wants
// damage.
FileRecord Catalogued(const std::string& path, std::int32_t number, bool deleted = false) {
  FileRecord record;
  record.recordNumber = number;
  record.deleted = deleted ? 1 : 0;
  record.path = path;
  record.name = path;
  record.size = "1";
  record.date = "01/02/95";
  return record;
}

TEST_F(FilesToolTest, AddTakesNameSizeDateFromTheDiskAndTheDescriptionFromTheArchive) {
  // A FILE_ID.DIZ of twelve lines in lower case inside the ZIP, its third line too long.
  std::string diz;
  for (int line = 1; line <= 12; ++line)
    diz += (line == 3 ? std::string(60, 'x') : "line " + std::to_string(line)) + "\r\n";
  Write("work/file_id.diz", diz);
  Write("work/PROGRAM.EXE", "program");
  Shell("cd work && zip -q ../game.zip file_id.diz PROGRAM.EXE");
  // The second archive holds DESC.SDI and no FILE_ID.DIZ, so its description can come only from
  // that member.
  Write("work/DESC.SDI", "From the SDI\r\n");
  Shell("cd work && zip -q ../sdi.zip DESC.SDI PROGRAM.EXE");
  // Sets a known file time, since the date expected below (03/05/96, month first) is taken from
  // the disk and not from the day the test runs.
  Shell("touch -d '1996-03-05 10:00' game.zip sdi.zip");
  Write("notes.txt", "no archive");

  Outcome added = Tool({"add", "game.zip", "sdi.zip", "notes.txt"});
  EXPECT_EQ(added.code, 0) << added.err;
  EXPECT_EQ(added.out, "added 3 files\n");
  std::vector<FileRecord> records = Catalogue();
  ASSERT_EQ(records.size(), 3u);
  const FileRecord& game = records[0];
  EXPECT_EQ(game.recordNumber, 1);
  EXPECT_EQ(game.path, "game.zip");
  EXPECT_EQ(game.name, "GAME.ZIP");
  // The archive's length depends on the zip program, so the expected size is read from the disk
  // instead of being written here.
  EXPECT_EQ(game.size, std::to_string(fs::file_size(dir / "game.zip")));
  EXPECT_EQ(game.date, "03/05/96");
  EXPECT_EQ(game.downloads, 0);
  EXPECT_EQ(game.description[0], "line 1");
  // The 60 characters are cut to the 42 that a description line holds; the rest does not run on
  // into the next line.
  EXPECT_EQ(game.description[2], std::string(42, 'x'));
  EXPECT_EQ(game.description[9], "line 10");
  EXPECT_EQ(records[1].description[0], "From the SDI");
  EXPECT_EQ(records[2].recordNumber, 3);
  EXPECT_EQ(records[2].description[0], "");
  // Three records and the placeholder before them: the first add created the catalogue with both.
  EXPECT_EQ(Read("TARVEX.DAT").size(), 4u * kRecordSize);
}

// LHA and 7z descriptions come through libarchive, as ZIP's do.
TEST_F(FilesToolTest, AddTakesTheDescriptionOfAnLhaAndA7zArchive) {
  Write("work/FILE_ID.DIZ", "Packed by LHA\r\nsecond line\r\n");
  Write("work/PROG.EXE", "program");
  Shell("cd work && jlha a ../game.lzh FILE_ID.DIZ PROG.EXE >/dev/null");
  // The member's name is in lower case here and in upper case in the LHA archive; both must be
  // found.
  Write("seven/file_id.diz", "Packed by 7-Zip\r\n");
  Shell("cd seven && 7z a -bso0 ../tool.7z file_id.diz >/dev/null");
  Outcome added = Tool({"add", "game.lzh", "tool.7z"});
  EXPECT_EQ(added.code, 0) << added.err;
  std::vector<FileRecord> records = Catalogue();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "GAME.LZH");
  EXPECT_EQ(records[0].description[0], "Packed by LHA");
  EXPECT_EQ(records[0].description[1], "second line");
  EXPECT_EQ(records[1].description[0], "Packed by 7-Zip");
}

// libarchive reads no ARJ; arj prints the description member into a pipe.
TEST_F(FilesToolTest, AddTakesAnArjsDescriptionThroughArj) {
  // Two members have the wanted name, one at the top of the archive and one in a folder. The
  // different texts show which was taken: the one at the top.
  Write("work/file_id.diz", "From the top\r\nline 2\r\n");
  Write("work/sub/FILE_ID.DIZ", "From a folder\r\n");
  Write("work/PROG.EXE", "x");
  Shell("cd work && arj a -r ../game.arj file_id.diz sub/FILE_ID.DIZ PROG.EXE >/dev/null");
  Write("sdi/Desc.Sdi", "From the SDI\r\n");
  // Written as ../-dash.ARJ so that arj does not read the name as a switch.
  Shell("cd sdi && arj a ../-dash.ARJ Desc.Sdi >/dev/null");
  Shell("cd work && arj a ../plain.arj PROG.EXE >/dev/null");
  // The "--" ends the options, so -dash.ARJ is taken as a file to add.
  Outcome added = Tool({"add", "--", "game.arj", "-dash.ARJ", "plain.arj"});
  EXPECT_EQ(added.code, 0) << added.err;
  std::vector<FileRecord> records = Catalogue();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].description[0], "From the top");
  EXPECT_EQ(records[0].description[1], "line 2");
  EXPECT_EQ(records[1].path, "-dash.ARJ");
  EXPECT_EQ(records[1].description[0], "From the SDI");
  // An archive without a description member is still added, with an empty description and no
  // error.
  EXPECT_EQ(records[2].description[0], "");
  // Nothing unpacked is left in the door directory.
  EXPECT_FALSE(fs::exists(dir / "file_id.diz"));
  EXPECT_FALSE(fs::exists(dir / "FILE_ID.DIZ"));
  EXPECT_FALSE(fs::exists(dir / "PROG.EXE"));
}

// One add with good and bad paths mixed: each bad one is refused with its own message, the good
// ones are added all the same, and the exit code tells that something was refused.
TEST_F(FilesToolTest, AddRefusesWhatTheDoorCouldNotServeAndKeepsTheRest) {
  WriteCatalogue({Catalogued("GAME.ZIP", 1), Catalogued("OLD.ZIP", 2, true)});
  Write("game.zip", "a");
  Write("old.zip", "b");
  Write("OLD.ZIP", "c");
  Write("new.zip", "d");
  Write("with blank.zip", "e");
  fs::create_directories(dir / "folder");
  // "a/" and 31 letters make 33 characters, one more than a record's path can hold.
  const std::string longPath = "a/" + std::string(31, 'n');
  Write(longPath, "f");
  struct Case {
    std::string path;
    std::string message;
  };
  // The paths that must be refused and a part of the message for each. An empty message matches
  // any output, so the refusal of the second new.zip is shown by the count of 6 and by the four
  // records at the end.
  const Case refused[] = {
      {"game.zip", "game.zip: already in the catalogue"},  // a-z and A-Z alike
      {"with blank.zip", "with blank.zip: holds a blank"},
      {"missing.zip", "missing.zip: No such file or directory"},
      {"folder", "folder: Is a directory"},
      {longPath, "longer than 32 characters"},
      {"new.zip", ""},  // given twice: the second is the duplicate
  };
  // The two good paths come first: new.zip has to be added before its repetition from the table
  // can count as a duplicate.
  std::vector<std::string> arguments = {"add", "OLD.ZIP", "new.zip"};
  for (const Case& c : refused) arguments.push_back(c.path);
  Outcome outcome = Tool(arguments);
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.out, "added 2 files, refused 6\n");
  for (const Case& c : refused) EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.path;
  std::vector<FileRecord> records = Catalogue();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2].path, "OLD.ZIP") << "a deleted record is no duplicate";
  EXPECT_EQ(records[3].path, "new.zip");
  // The deleted record still takes up place 2, so the two new ones get the numbers 3 and 4.
  EXPECT_EQ(records[3].recordNumber, 4);
}

// B.ZIP is written before A.ZIP, so the expected order cannot come from the order in which the
// files were made.
TEST_F(FilesToolTest, AddDirTakesTheFolderInNameOrderWithoutSubfoldersOrHiddenFiles) {
  Write("area/B.ZIP", "b");
  Write("area/A.ZIP", "a");
  Write("area/.hidden", "h");
  Write("area/sub/C.ZIP", "c");
  Outcome outcome = Tool({"-v", "add", "--dir", "area"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "added area/A.ZIP as record 1\nadded area/B.ZIP as record 2\n"
                         "added 2 files\n");
  // The trailing slash must lead to the same stored paths: both files are then already catalogued
  // and refused, and the count stays at 2.
  Outcome again = Tool({"add", "--dir", "area/"});
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(Catalogue().size(), 2u);
}

TEST_F(FilesToolTest, ImportReadsFilesBbsWithContinuationLinesForTheListsFolder) {
  Write("area/GAME.ZIP", "game");
  Write("area/tool.arj", "tool");
  // A heading, an entry with a counter in brackets, a continuation line, an entry in another case
  // than its file, and one without a file. The heading makes no record and is not reported; [03]
  // is left out of the description.
  Write("area/FILES.BBS",
        "-------- Games --------\r\n"
        "GAME.ZIP    [03] A game of skill\r\n"
        "            | and of chance, with a description long enough to wrap over\r\n"
        "TOOL.ARJ    A tool\r\n"
        "GONE.ZIP    Not on disk\r\n");
  Outcome outcome = Tool({"import", "area/FILES.BBS"});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.out, "added 2 files, refused 1\n");
  EXPECT_NE(outcome.err.find("area/FILES.BBS:5: GONE.ZIP: no such file"), std::string::npos)
      << outcome.err;
  std::vector<FileRecord> records = Catalogue();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].path, "area/GAME.ZIP");
  EXPECT_EQ(records[0].description[0], "A game of skill");
  // The continuation starts a new description line and is wrapped between words: this part has 38
  // characters, and " enough" would make it 45, over the 42.
  EXPECT_EQ(records[0].description[1], "and of chance, with a description long");
  EXPECT_EQ(records[0].description[2], "enough to wrap over");
  EXPECT_EQ(records[1].path, "area/tool.arj") << "the name as it is on disk";
  EXPECT_EQ(records[1].name, "TOOL.ARJ");
  EXPECT_EQ(records[1].description[0], "A tool");
}

// An upload's FILE_ID.DIZ and a list's description that would set the window title, write the
// clipboard, clear the screen and ring the bell are stored as blanks there, colours kept.
TEST_F(FilesToolTest, AddAndImportStoreWhatWouldSteerATerminalAsBlanks) {
  const std::string colour = "\x1b[1;31mRed\x1b[0m";
  // Four description lines: a title sequence, a clipboard sequence, a screen clear with a colour
  // and a bell, and a colour that starts at column 39 and so crosses the 42-character limit.
  Write("work/FILE_ID.DIZ", "Title\x1b]0;owned\x07 ok\r\n"
                            "\x1b]52;c;ZWNobw==\x07" "clip\r\n"
                            "\x1b[2J" + colour + " \x9b" "5\x07\r\n" +
                            std::string(38, 'a') + "\x1b[31mX\r\n");
  Shell("cd work && zip -q ../hostile.zip FILE_ID.DIZ");
  Write("area/LISTED.ZIP", "listed");
  Write("area/FILES.BBS", "LISTED.ZIP  \x1b]0;owned\x07Title \x1b[2J" + colour + "\r\n");
  Outcome added = Tool({"add", "hostile.zip"});
  EXPECT_EQ(added.code, 0) << added.err;
  Outcome imported = Tool({"import", "area/FILES.BBS"});
  EXPECT_EQ(imported.code, 0) << imported.err;
  std::vector<FileRecord> records = Catalogue();
  ASSERT_EQ(records.size(), 2u);
  // One blank for each byte taken out, so later text keeps its column: ESC ] 0 ; is four bytes,
  // "owned" five and the bell one, ten in all.
  EXPECT_EQ(records[0].description[0], "Title" + std::string(10, ' ') + " ok");
  EXPECT_EQ(records[0].description[1], std::string(16, ' ') + "clip");
  // The clear sequence gives four blanks and the bell one. The colour sequences stay whole, and so
  // does the byte 0x9b.
  EXPECT_EQ(records[0].description[2], "    " + colour + " \x9b" "5 ");
  // After 38 letters only four bytes of the five-byte colour sequence fit. A cut sequence would
  // swallow the text that follows it on a terminal, so these four become blanks.
  EXPECT_EQ(records[0].description[3], std::string(38, 'a') + "    ") << "a colour cut by the 42";
  // The gap between name and description is dropped, but the ten blanks left by the sequence are
  // part of the description and stay.
  EXPECT_EQ(records[1].description[0], std::string(10, ' ') + "Title     " + colour);
}

TEST_F(FilesToolTest, ListShowsEveryRecordAsTextCsvAndJsonWithControlBytesAsGlyphs) {
  // The path holds a screen clear sequence and the name a comma and quotes, to try the glyphs and
  // each format's quoting in one record.
  FileRecord odd = Catalogued("A\x1b[2J.ZIP", 1);
  odd.name = "A,\"B\".ZIP";
  odd.description[0] = "first";
  // 0x81 is a u with two dots in CP437; the CSV and JSON below must hold it as the two UTF-8 bytes
  // C3 BC.
  odd.description[1] = "M\x81ller";
  WriteCatalogue({odd, Catalogued("GONE.ZIP", 2, true)});
  Outcome plain = Tool({"list"});
  EXPECT_EQ(plain.code, 0);
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  EXPECT_NE(plain.out.find("    2 D GONE.ZIP"), std::string::npos) << plain.out;
  Outcome csv = Tool({"list", "--csv"});
  // ESC comes out as the arrow glyph CP437 has at that place. A cell with a comma, a quote or a
  // line break is quoted, with its inner quotes doubled; the two description lines share one cell,
  // parted by a line feed.
  EXPECT_EQ(csv.out,
            "record,deleted,name,path,size,date,downloads,description\r\n"
            "1,no,\"A,\"\"B\"\".ZIP\",A\xe2\x86\x90[2J.ZIP,1,01/02/95,0,\"first\nM\xc3\xbcller\"\r\n"
            "2,yes,GONE.ZIP,GONE.ZIP,1,01/02/95,0,\r\n");
  Outcome json = Tool({"list", "--json"});
  EXPECT_NE(json.out.find("\"name\": \"A,\\\"B\\\".ZIP\""), std::string::npos) << json.out;
  // JSON keeps the description lines apart as an array, without the empty lines after the last
  // used one.
  EXPECT_NE(json.out.find("\"description\": [\"first\", \"M\xc3\xbcller\"]"), std::string::npos);
  EXPECT_NE(json.out.find("\"deleted\": true"), std::string::npos);
}

// A description from an upload is data: a spreadsheet opening the CSV must not run it.
TEST_F(FilesToolTest, ListCsvKeepsCellsThatLookLikeFormulasAsTextAndJsonAsTheyAre) {
  // Path, name, date and description start with the four characters by which a spreadsheet knows a
  // formula: minus, plus, at sign and equals.
  FileRecord odd = Catalogued("-X.ZIP", 1);
  odd.name = "+1+1";
  odd.date = "@SUM(1)";
  odd.description[0] = "=HYPERLINK(\"http://evil/\",\"click\")";
  // The second line of a cell gets no apostrophe, since only the first character of a cell makes
  // it a formula.
  odd.description[1] = "=2+2";
  FileRecord plain = Catalogued("GOOD.ZIP", 2);
  plain.description[0] = "@home, =ok";
  WriteCatalogue({odd, plain});
  Outcome csv = Tool({"list", "--csv"});
  EXPECT_EQ(csv.code, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "record,deleted,name,path,size,date,downloads,description\r\n"
            "1,no,'+1+1,'-X.ZIP,1,'@SUM(1),0,"
            "\"'=HYPERLINK(\"\"http://evil/\"\",\"\"click\"\")\n=2+2\"\r\n"
            "2,no,GOOD.ZIP,GOOD.ZIP,1,01/02/95,0,\"'@home, =ok\"\r\n");
  // JSON readers run no formulas, so there the values must be unchanged, without the apostrophe.
  Outcome json = Tool({"list", "--json"});
  EXPECT_NE(json.out.find("\"name\": \"+1+1\", \"path\": \"-X.ZIP\""), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"date\": \"@SUM(1)\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("[\"=HYPERLINK(\\\"http://evil/\\\",\\\"click\\\")\", \"=2+2\"]"),
            std::string::npos)
      << json.out;
}

TEST_F(FilesToolTest, CheckReportsDamageAndRepairMendsAllButMissingFiles) {
  Write("HERE.ZIP", "x");
  // Record 1 claims number 7. Its file exists, so the number is its only problem.
  RecordBytes wrongNumber = EncodeRecord(Catalogued("HERE.ZIP", 7));
  RecordBytes longPath = EncodeRecord(Catalogued("HERE.ZIP", 2, true));
  longPath[5] = 200;  // the path's length byte
  FileRecord missing = Catalogued("GONE.ZIP", 3);
  std::string bytes(kRecordSize, '\0');
  for (const RecordBytes& record : {wrongNumber, longPath, EncodeRecord(missing)})
    bytes.append(record.begin(), record.end());
  // Four bytes that make no whole record, as if a write had been broken off.
  Write("TARVEX.DAT", bytes + "junk");

  Outcome check = Tool({"check"});
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out,
            "record 1: record number 7\n"
            "record 2: path length 200 over 32\n"
            "record 3: GONE.ZIP: No such file or directory\n"
            "4 bytes after the last whole record\n"
            "1 records marked deleted ('tarvex-files pack' removes them)\n");
  EXPECT_EQ(Read("TARVEX.DAT"), bytes + "junk") << "a check changes nothing";

  Outcome repair = Tool({"check", "--repair"});
  // A repair can mend the catalogue but cannot bring back GONE.ZIP, so the exit code still reports
  // a problem.
  EXPECT_EQ(repair.code, 1) << "the missing file is left";
  // The three are the record number, the path length and the four bytes at the end. The record
  // marked deleted is not counted.
  EXPECT_NE(repair.out.find("repaired: 3 problems mended"), std::string::npos) << repair.out;
  EXPECT_EQ(Read("TARVEX.DAT").size(), 4u * kRecordSize);
  EXPECT_FALSE(fs::exists(dir / "TMP$$$.DAT"));
  std::vector<FileRecord> records = Catalogue();
  EXPECT_EQ(records[0].recordNumber, 1);
  // Mending the path must not bring a deleted record back into the catalogue.
  EXPECT_EQ(records[1].deleted, 1);
  EXPECT_EQ(records[2].path, "GONE.ZIP");
  Outcome after = Tool({"check"});
  EXPECT_EQ(after.out, "record 3: GONE.ZIP: No such file or directory\n"
                       "1 records marked deleted ('tarvex-files pack' removes them)\n");
}

// A folder holding many catalogued files is read once for all of them, a folder of a few is
// asked file by file: both must say the same of every kind of path.
TEST_F(FilesToolTest, CheckSaysTheSameOfAPathInABusyFolderAsInAQuietOne) {
  // Eleven names for each folder. The last has a zero byte inside, kept by the explicit length 10;
  // it must be treated as HERE.ZIP, as a C string ends there. Together with HERE.ZIP, LINK.ZIP and
  // the name with a backslash it gives no complaint.
  const std::vector<std::string> names = {"HERE.ZIP", "GONE.ZIP",   "SUB",       "SUB/",
                                          ".",        "LINK.ZIP",   "DEAD.ZIP",  "here.zip",
                                          "A\\B.ZIP", "HERE.ZIP/X", std::string("HERE.ZIP\0x", 10)};
  std::vector<FileRecord> records;
  for (const char* folder : {"busy/", "few/"}) {
    Write(std::string(folder) + "HERE.ZIP", "x");
    Write(std::string(folder) + "A\\B.ZIP", "x");
    fs::create_directories(dir / folder / "SUB");
    // Link targets are relative to the link's own folder: LINK.ZIP leads to the file beside it,
    // DEAD.ZIP to nothing.
    fs::create_symlink("HERE.ZIP", dir / folder / "LINK.ZIP");
    fs::create_symlink("NONE.ZIP", dir / folder / "DEAD.ZIP");
    for (const std::string& name : names)
      records.push_back(Catalogued(folder + name, std::int32_t(records.size() + 1)));
  }
  // Twenty more files bring busy/ to 31 records against 11 for few/. They exist on disk, so they
  // add no lines to the report.
  for (int n = 0; n < 20; ++n) {
    const std::string filler = "busy/F" + std::to_string(n);
    Write(filler, "x");
    records.push_back(Catalogued(filler, std::int32_t(records.size() + 1)));
  }
  WriteCatalogue(records);
  Outcome check = Tool({"check"});
  EXPECT_EQ(check.code, 1);
  // Each line without its record number, by folder.
  std::map<std::string, std::vector<std::string>> said;
  std::istringstream lines(check.out);
  for (std::string line; std::getline(lines, line);) {
    // From "record 2: busy/GONE.ZIP: No such file or directory" the path starts after the first ":
    // ", the folder "busy" ends at the first slash after it, and the rest is kept as the message.
    const std::size_t path = line.find(": ") + 2;
    const std::size_t slash = line.find('/', path);
    said[line.substr(path, slash - path)].push_back(line.substr(slash + 1));
  }
  // In the order of names, because the check reports in record order. Case counts on disk, so
  // here.zip is missing although HERE.ZIP is there.
  const std::vector<std::string> want = {
      "GONE.ZIP: No such file or directory",     "SUB: a folder, not a file",
      "SUB/: a folder, not a file",              ".: a folder, not a file",
      "DEAD.ZIP: No such file or directory",     "here.zip: No such file or directory",
      "HERE.ZIP/X: Not a directory"};
  EXPECT_EQ(said["busy"], want) << check.out;
  EXPECT_EQ(said["few"], want) << check.out;
}

// A sysop who keeps the catalogue elsewhere links TARVEX.DAT to it; a repair or a pack
// replaces the file the link names, keeps its permission bits, and leaves the link a link.
TEST_F(FilesToolTest, RepairAndPackOfALinkedCatalogueReplaceTheLinksTarget) {
  for (const char* command : {"check", "pack"}) {
    Write("HERE.ZIP", "x");
    // Work for both commands: a wrong number to mend or renumber, and a deleted record that a
    // repair keeps (2 left) and a pack removes (1 left).
    WriteCatalogue({Catalogued("HERE.ZIP", 9), Catalogued("HERE.ZIP", 2, true)});
    fs::create_directories(dir / "data");
    fs::rename(dir / "TARVEX.DAT", dir / "data" / "catalogue.dat");
    // 0640 differs from what a newly created file usually gets, so a replacement that did not copy
    // the bits would show.
    fs::permissions(dir / "data" / "catalogue.dat", fs::perms(0640));
    fs::create_symlink("data/catalogue.dat", dir / "TARVEX.DAT");
    Outcome outcome = std::string(command) == "check" ? Tool({"check", "--repair"})
                                                      : Tool({"pack"});
    EXPECT_EQ(outcome.code, 0) << command << outcome.out << outcome.err;
    // Renaming a new file onto TARVEX.DAT itself would put a regular file in the link's place and
    // leave the old catalogue in data/ unchanged.
    EXPECT_TRUE(fs::is_symlink(dir / "TARVEX.DAT")) << command;
    EXPECT_EQ(fs::status(dir / "data" / "catalogue.dat").permissions(), fs::perms(0640))
        << command;
    std::vector<FileRecord> records = Catalogue();
    ASSERT_FALSE(records.empty()) << command;
    EXPECT_EQ(records[0].recordNumber, 1) << command;
    EXPECT_EQ(records.size(), std::string(command) == "check" ? 2u : 1u) << command;
    EXPECT_FALSE(fs::exists(dir / "TMP$$$.DAT")) << command;
    EXPECT_FALSE(fs::exists(dir / "data" / "TMP$$$.DAT")) << command;
    // The link must go before the next round: WriteCatalogue would write through it, and the
    // rename would then move the link instead of a catalogue.
    fs::remove(dir / "TARVEX.DAT");
    fs::remove_all(dir / "data");
  }
}

TEST_F(FilesToolTest, PackRemovesTheDeletedRecordsAndRenumbers) {
  // None of these files exists on disk. Pack goes by the deleted mark alone and does not drop
  // records whose file is missing.
  WriteCatalogue({Catalogued("A", 1), Catalogued("B", 2, true), Catalogued("C", 3)});
  Outcome outcome = Tool({"pack"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "packed: 1 deleted records removed, 2 files left\n");
  std::vector<FileRecord> records = Catalogue();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].path, "C");
  // C had number 3 and moves up to the place it now has in the file.
  EXPECT_EQ(records[1].recordNumber, 2);
}

TEST_F(FilesToolTest, BadCommandLinesAndUnreadableInputEndWithAMessageAndCode) {
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string message;
  };
  // Code 2 stands for a wrong command line or an input named on it that cannot be read, code 3 for
  // a catalogue that cannot be opened. The directory is empty for all of them.
  const Case cases[] = {
      {{}, 2, "no command given"},
      {{"copy"}, 2, "unknown command 'copy'"},
      {{"list", "--xml"}, 2, "unknown option --xml"},
      {{"list", "--csv", "--json"}, 2, "not both"},
      {{"add"}, 2, "add needs the files"},
      {{"add", "--dir"}, 2, "--dir needs a folder"},
      {{"add", "--dir", "nowhere"}, 2, "nowhere: No such file or directory"},
      {{"import", "FILES.BBS"}, 2, "FILES.BBS: No such file or directory"},
      {{"-C", "nowhere", "list"}, 2, "nowhere: No such file or directory"},
      {{"list"}, 3, "TARVEX.DAT: No such file or directory"},
      {{"check"}, 3, "TARVEX.DAT: No such file or directory"},
  };
  for (const Case& c : cases) {
    Outcome outcome = Tool(c.arguments);
    std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(outcome.code, c.code) << shown;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << shown << ": " << outcome.err;
  }
  EXPECT_FALSE(fs::exists(dir / "TARVEX.DAT")) << "nothing created by a failed command";
  // Help that was asked for is a success and goes to standard output, not to standard error.
  Outcome help = Tool({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("import FILES.BBS"), std::string::npos);
}

TEST_F(FilesToolTest, DashCWorksInTheDoorDirectory) {
  Write("door/files/A.ZIP", "a");
  // The shell stays in the directory above, where there is no files/A.ZIP, so the add works only
  // if the path is looked up from door/.
  Outcome outcome = Tool({"-C", "door", "add", "files/A.ZIP"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_TRUE(fs::exists(dir / "door/TARVEX.DAT"));
}

}  // namespace
}  // namespace tarvex
