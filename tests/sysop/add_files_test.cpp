// AddFiles: the duplicate check, a missing file, the facts from the disk, FILE_ID.DIZ through
// the archivers, the typed description, the review and edit screens, Save and Quit.
#include "sysop/add_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browse/work_place.h"
#include "catalogue/database.h"
#include "console/convert.h"
#include "console/output.h"
#include "harness/kit_ground.h"
#include "platform/platform.h"
#include "sysop/sysop_fixture.h"

namespace tarvex {
namespace {

// Runs AddFiles with queued keys against files in the scenario's directory, then checks three
// results: the text sent, the archiver calls and the catalogue on disk. The order is to plant
// files, set the archiver hook if a FILE_ID.DIZ is wanted, queue the keys, then call Run. It
// returns -1 when AddFiles ends by itself and 0 where the keys end on the review screen. Slot 0 of
// a catalogue read back is the placeholder, so the fixture's one written record sits at index 1
// and a saved addition at index 2. CurrentRecord is shared state that outlives a run.
FileRecord Catalogued(const std::string& path, std::uint8_t deleted = 0) {
  FileRecord record;
  record.path = path;
  record.name = NameOf(path);
  record.size = "10";
  record.deleted = deleted;
  return record;
}

std::string Lines(int count, const std::string& prefix = "Line ") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\r\n";
  return text;
}

class AddFilesTest : public SysopFixture {
 protected:
  // The base goes first because it prepares the archiver files and the PATH. The 1234 bytes of
  // GAME.ZIP come back as the size text "1234", and the small letters of tools.arj show that the
  // stored name is upper-cased.
  void SetUp() override {
    SysopFixture::SetUp();
    std::filesystem::create_directories(scenario.directory + "/files");
    scenario.WriteFile("files/GAME.ZIP", std::string(1234, 'z'));
    scenario.WriteFile("files/tools.arj", "arj");
    scenario.WriteFile("files/OLD.LZH", "lzh");
    scenario.WriteCatalogue({Catalogued("files/KEPT.ZIP")});
  }

  // The raw bytes, so a comparison before and after a run also notices a rewrite that would parse
  // to the same records.
  std::string Catalogue() const { return scenario.ReadFile(kDatabaseName); }
};

// The check compares without regard to case and goes on after a match: two live records of one
// path give the message twice. A record marked deleted does not block its path.
TEST_F(AddFilesTest, LiveRecordsOfTheTypedPathInAnyCaseAreDuplicates) {
  struct Case {
    std::string typed;
    int messages;
    std::string keys;  // after the path
  };
  // In "nq" the n declines to type a description and the q leaves the review screen; the refused
  // paths need no further keys.
  const Case cases[] = {
      {"FILES/game.zip", 2, ""},  // two live records of that path
      {"files/OLD.LZH", 0, "nq"},  // only a deleted record has it: reviewed, then quit
      {"", 1, ""},                 // the placeholder's empty path
  };
  for (const Case& c : cases) {
    scenario.WriteCatalogue({Catalogued("files/GAME.ZIP"), Catalogued("files/OLD.LZH", 1),
                             Catalogued("files/GAME.ZIP")});
    const std::string before = Catalogue();
    // Without this the two messages of the first case would be counted again in the later ones.
    ForgetSent(scenario.fakes);
    Keys(c.typed + "\r" + c.keys);
    EXPECT_EQ(Run(AddFiles), -1) << c.typed;
    EXPECT_EQ(CountOf(Sent(), "File Already Exists"), c.messages) << c.typed;
    EXPECT_EQ(Catalogue(), before) << c.typed;
  }
}

// The refusal follows directly on the echoed path, before an archiver is started or a description
// is asked for.
TEST_F(AddFilesTest, AMissingFileIsRefusedAndNothingIsRun) {
  const std::string before = Catalogue();
  Keys("files/NONE.ZIP\r");
  EXPECT_EQ(Run(AddFiles), -1);
  EXPECT_TRUE(Has(Sent(), "Full Path and File Name : files/NONE.ZIP\r\nFile Not Found"));
  EXPECT_TRUE(scenario.fakes.process.runs.empty());
  EXPECT_EQ(Catalogue(), before);
}

TEST_F(AddFilesTest, AZipsFileIdDizFillsTheDescriptionAndSaveAppendsTheRecord) {
  std::string diz = Lines(9) + std::string(60, 'x') + "\r\nLine 11\r\nLine 12\r\n";
  ArchiverWrites("file_id.diz", diz);
  Keys("files/GAME.ZIP\rs");
  EXPECT_EQ(Run(AddFiles), -1);
  EXPECT_EQ(ArgumentsOfRuns(),
            (std::vector<std::string>{"PKUNZIP.EXE [files/GAME.ZIP] [file_id.diz]"}));
  // The extracted description is removed from the directory once it has been read, so it can't be
  // taken for that of the next file.
  EXPECT_FALSE(scenario.FileThere("file_id.diz"));
  // Three records are the placeholder, KEPT.ZIP and the new one, whose record number 2 equals its
  // index.
  std::vector<FileRecord> records = scenario.ReadCatalogue();
  ASSERT_EQ(records.size(), 3u);
  const FileRecord& added = records[2];
  EXPECT_EQ(added.recordNumber, 2);
  EXPECT_EQ(added.path, "files/GAME.ZIP");
  EXPECT_EQ(added.name, "GAME.ZIP");
  EXPECT_EQ(added.size, "1234");
  EXPECT_EQ(added.date, FileDateText("files/GAME.ZIP"));
  EXPECT_EQ(added.downloads, 0);
  EXPECT_EQ(added.description[0], "Line 1");
  EXPECT_EQ(added.description[8], "Line 9");
  EXPECT_EQ(added.description[9], std::string(42, 'x'));
  // The review shows the path in capitals, while the record keeps it as typed.
  EXPECT_TRUE(Has(Sent(), "File Name : GAME.ZIP\r\nFile Path : FILES/GAME.ZIP\r\nFile Date : "));
  EXPECT_TRUE(Has(Sent(), "desc  1   : Line 1\r\n"));
  EXPECT_TRUE(Has(Sent(), "desc  10  : " + std::string(42, 'x') + "\r\n\r\n[S]ave [E]dit or "
                          "[Q]uit Saving\r\n"));
}

// The s comes straight after the path: with a FILE_ID.DIZ found, no question about a typed
// description stands between. The file is found here under its upper-case name and in the ZIP test
// under its lower-case one.
TEST_F(AddFilesTest, AnArjRunsTheECommandAndAShortDizLeavesTheRestEmpty) {
  ArchiverWrites("FILE_ID.DIZ", Lines(3));
  Keys("files/tools.arj\rs");
  EXPECT_EQ(Run(AddFiles), -1);
  EXPECT_EQ(ArgumentsOfRuns(),
            (std::vector<std::string>{"ARJ.EXE [e] [files/tools.arj] [file_id.diz]"}));
  const FileRecord added = scenario.ReadCatalogue().back();
  EXPECT_EQ(added.name, "TOOLS.ARJ");
  EXPECT_EQ(added.description[2], "Line 3");
  EXPECT_EQ(added.description[3], "");
  EXPECT_FALSE(scenario.FileThere("FILE_ID.DIZ"));
}

TEST_F(AddFilesTest, TheArchiverFindsTheSessionsWorkFolderInTheEnvironment) {
  std::string named;
  bool there = false;
  // The variable and the folder are looked at while the archiver runs, since that is when it needs
  // them. The hook writes no FILE_ID.DIZ, hence the n and q among the keys.
  scenario.fakes.process.onRun = [&](const RecordedRun&) {
    named = GetEnvironment("TARVEX_WORK");
    there = std::filesystem::is_directory(named);
  };
  Keys("files/GAME.ZIP\rnq");
  EXPECT_EQ(Run(AddFiles), -1);
  const std::filesystem::path folder(named);
  EXPECT_TRUE(folder.is_absolute()) << named;
  EXPECT_TRUE(there) << named;
  // canonical resolves links in the directory's own path, so the comparison also holds where the
  // temporary directory is reached through one.
  EXPECT_EQ(folder.parent_path(), std::filesystem::canonical(scenario.directory));
  EXPECT_EQ(folder.filename().string().rfind("TVWORK.", 0), 0u) << named;
  // The clean-up has to take away both the folder and the variable that names it.
  RemoveWorkPlace();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(GetEnvironment("TARVEX_WORK"), "");
}

// An LZH starts no archiver, so the planted entry is the one FILE_ID.DIZ there is. A symbolic
// link, a second hard link and a FIFO are each treated as if no description had been found.
TEST_F(AddFilesTest, AFileIdDizThatIsNoPlainFileIsNoDescriptionAndItsTargetIsUntouched) {
  namespace fs = std::filesystem;
  const std::string diz = scenario.directory + "/FILE_ID.DIZ";
  const std::string decoy = scenario.directory + "/NOTES.TXT";
  scenario.WriteFile("NOTES.TXT", "private notes\r\n");
  // Sets the mode outright, so the later check does not depend on the umask.
  fs::permissions(decoy, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::function<int()> plant;
    // The link count expected after the run. For the hard link it stays 2, which shows that the
    // planted name was left in place as well.
    std::uintmax_t decoyLinks;
  };
  const Case cases[] = {
      {[&] { return symlink(decoy.c_str(), diz.c_str()); }, 1},
      {[&] { return link(decoy.c_str(), diz.c_str()); }, 2},
      {[&] { return mkfifo(diz.c_str(), 0600); }, 1},  // a read of it would wait for ever
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.plant(), 0);
    ForgetSent(scenario.fakes);
    // A leftover from an earlier record must be cleared, not shown as the description of this
    // file.
    CurrentRecord.description[0] = "left over";
    Keys("files/OLD.LZH\rnq");
    EXPECT_EQ(Run(AddFiles), -1);
    EXPECT_TRUE(Has(Sent(), "No File_id.diz found"));
    EXPECT_EQ(CurrentRecord.description[0], "");
    EXPECT_EQ(scenario.ReadFile("NOTES.TXT"), "private notes\r\n");
    EXPECT_EQ(fs::status(decoy).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::hard_link_count(decoy), c.decoyLinks);
    // Frees the name for the next case, whose link or FIFO could not be created over an existing
    // entry.
    fs::remove(diz);
  }
}

TEST_F(AddFilesTest, OnlyTheFirst64KiBOfAFileIdDizAreRead) {
  ArchiverWrites("FILE_ID.DIZ", std::string(65536, 'x') + "\r\nBeyond\r\n");
  Keys("files/GAME.ZIP\rs");
  EXPECT_EQ(Run(AddFiles), -1);
  const FileRecord added = scenario.ReadCatalogue().back();
  EXPECT_EQ(added.description[0], std::string(42, 'x'));
  EXPECT_EQ(added.description[1], "");
  EXPECT_FALSE(scenario.FileThere("FILE_ID.DIZ"));
}

TEST_F(AddFilesTest, WithoutADizTheDescriptionIsTypedAndLineOneIsRequired) {
  // Enter at line 1 is refused; line 2 may be empty; an empty line 3 ends the entry.
  Keys("files/OLD.LZH\ry\rFirst\r\r\rs");
  EXPECT_EQ(Run(AddFiles), -1);
  EXPECT_TRUE(scenario.fakes.process.runs.empty()) << "an LZH runs nothing";
  const std::string sent = Sent();
  EXPECT_TRUE(Has(sent, "No File_id.diz found"));
  EXPECT_TRUE(Has(sent, "Enter File description Y/N\r\nLine 1: \r\n" +
                            CenterText("You MUST Enter a Description for OLD.LZH!") +
                            "\r\nLine 1: First\r\nLine 2: \r\nLine 3: \r\n"));
  EXPECT_FALSE(Has(sent, "Line 4: "));
  const FileRecord added = scenario.ReadCatalogue().back();
  EXPECT_EQ(added.description[0], "First");
  EXPECT_EQ(added.description[1], "");
}

// The s directly after the tenth Enter reaches the review screen. Were an eleventh line asked for,
// it would be taken as text and nothing saved.
TEST_F(AddFilesTest, TenTypedLinesEndAfterLineTenAndNoDescriptionIsAllowed) {
  std::string typed;
  for (int i = 1; i <= 10; ++i) typed += "d" + std::to_string(i) + "\r";
  Keys("files/OLD.LZH\ry" + typed + "s");
  EXPECT_EQ(Run(AddFiles), -1);
  EXPECT_EQ(scenario.ReadCatalogue().back().description[9], "d10");
  EXPECT_FALSE(Has(Sent(), "Line 11"));
  // No hook is set, so ARJ.EXE leaves no FILE_ID.DIZ and the question is asked. Answering n saves
  // an empty description, without the ten lines typed for the file before.
  Keys("files/tools.arj\rns");
  EXPECT_EQ(Run(AddFiles), -1);
  EXPECT_EQ(scenario.ReadCatalogue().back().name, "TOOLS.ARJ");
  EXPECT_EQ(scenario.ReadCatalogue().back().description[0], "");
}

// An upload's FILE_ID.DIZ that would set the window title, write the clipboard, clear the
// screen and ring the bell: stored and reviewed as blanks, its colours and letters kept.
TEST_F(AddFilesTest, AHostileFileIdDizIsReviewedAndStoredAsBlanksWithItsColoursKept) {
  const std::string colour = "\x1b[1;31mRed\x1b[0m";
  ArchiverWrites("file_id.diz", "Title\x1b]0;owned\x07 ok\r\n"
                                "\x1b]52;c;ZWNobw==\x07" "clip\r\n"
                                "\x1b[2J" + colour + " \x9b" "5\x07\r\n" +
                                std::string(38, 'a') + "\x1b[31mX\r\n");
  // Each byte of a refused sequence becomes one blank, so the columns hold: 10 for the title, 16
  // for the clipboard, 4 for the clear. In the last line the cut at 42 leaves 38 letters and four
  // bytes of an unfinished colour sequence, which turn into four blanks. The byte 9B is a CP437
  // character here and stays.
  const std::vector<std::string> stored = {
      "Title" + std::string(10, ' ') + " ok", std::string(16, ' ') + "clip",
      std::string(4, ' ') + colour + " \x9b" "5 ", std::string(38, 'a') + std::string(4, ' ')};

  // Left on the review screen: the sysop's screen still shows what is to be reviewed.
  Keys("files/GAME.ZIP\r");
  // The keys end at the review prompt, so the run gives 0 and the screen can be read as it stands.
  EXPECT_EQ(Run(AddFiles), 0);
  EXPECT_EQ(scenario.Row(4), "File Name : GAME.ZIP");
  EXPECT_EQ(scenario.Row(7), "desc  1   : Title" + std::string(10, ' ') + " ok");
  EXPECT_EQ(scenario.Row(8), "desc  2   : " + std::string(16, ' ') + "clip");
  EXPECT_EQ(scenario.Row(9), "desc  3   :     Red \x9b" "5");
  // Rows show what the terminal made of the bytes; the stream itself must be searched to see that
  // no control sequence went out.
  const std::string& sent = scenario.Sent();
  EXPECT_FALSE(Has(sent, "\x1b]") || Has(sent, "\x07") || Has(sent, "\x1b[2J")) << sent;
  EXPECT_TRUE(Has(sent, "desc  3   : " + stored[2] + "\r\n"));

  // A cursor key typed on the edit screen is stored as blanks too.
  Keys("files/GAME.ZIP\r" "ed" "\x1b[Aup\r" "s");
  EXPECT_EQ(Run(AddFiles), -1);
  const FileRecord added = scenario.ReadCatalogue().back();
  // E then D edits the first description line. The three bytes of the cursor key become three
  // blanks before "up".
  EXPECT_EQ(added.description[0], "   up");
  for (std::size_t line = 1; line < stored.size(); ++line)
    EXPECT_EQ(added.description[line], stored[line]) << line;
}

TEST_F(AddFilesTest, TheEditScreenChangesFieldsAsTypedAndQuitWritesNothing) {
  // An empty FILE_ID.DIZ still counts as found: the e after the path goes to the review screen,
  // not to a Y/N question.
  ArchiverWrites("FILE_ID.DIZ", "");
  const std::string before = Catalogue();
  // E, N: unchanged; E, A: a name stored as typed; E, M: line 10; then Quit.
  Keys("files/GAME.ZIP\ren" "ea" "new.zip\r" "em" "last line\r" "q");
  EXPECT_EQ(Run(AddFiles), -1);
  EXPECT_EQ(Catalogue(), before);
  const std::string sent = Sent();
  EXPECT_TRUE(Has(sent, "[A] File Name : GAME.ZIP\r\n[B] File Path : FILES/GAME.ZIP\r\n"
                        "[C] Date      : "));
  EXPECT_TRUE(Has(sent, "[L] desc 9    : \r\n[M] desc 10   : \r\n\r\n[N]o Changes\r\n\r\n"
                        "Input [ABCDEFGHIJKLMN] "));
  // The entry is echoed in small letters and shown afterwards in capitals, but the record keeps
  // what was typed. Quit leaves the edited CurrentRecord in memory and the file unchanged.
  EXPECT_TRUE(Has(sent, "File Name : new.zip\r\n"));
  EXPECT_TRUE(Has(sent, "File Name : NEW.ZIP\r\n"));
  EXPECT_TRUE(Has(sent, "desc 10: last line\r\n"));
  EXPECT_TRUE(Has(sent, "desc  10  : last line\r\n"));
  EXPECT_TRUE(Has(sent, "[Q]uit Quit\r\n"));
  EXPECT_EQ(CurrentRecord.name, "new.zip");
}

TEST_F(AddFilesTest, TheNameIsThePartAfterTheLastSlashOrBackslashAndPathsAreCut) {
  // On a POSIX system a backslash is an ordinary character, so this makes a single file in the
  // scenario's directory. The stored name still begins after the backslash.
  scenario.WriteFile("files\\back.zip", "b");
  std::filesystem::create_directories(scenario.directory + "/files/a23456789012345678");
  scenario.WriteFile("files/a23456789012345678/LONGNAME.ZIP", "x");
  struct Case {
    std::string typed;
    std::string path, name;
  };
  const Case cases[] = {
      {"files\\back.zip", "files\\back.zip", "BACK.ZIP"},
      // 35 characters typed: the first 32 are tested and stored
      {"files/a23456789012345678/LONGNAMEXYZ", "files/a23456789012345678/LONGNAM", ""},
  };
  // The path up to its last slash takes 25 of the 32 characters, leaving 7 for "LONGNAM". That
  // shortened path is the one looked up, so a file of this name must exist or the answer would be
  // "File Not Found".
  scenario.WriteFile("files/a23456789012345678/LONGNAM", "y");
  for (const Case& c : cases) {
    Keys(c.typed + "\rns");
    EXPECT_EQ(Run(AddFiles), -1) << c.typed;
    const FileRecord added = scenario.ReadCatalogue().back();
    EXPECT_EQ(added.path, c.path);
    EXPECT_EQ(added.name, c.name.empty() ? "LONGNAM" : c.name);
  }
}

TEST_F(AddFilesTest, AFileTooLargeForTheDigitsIsStoredInWholeKilobytes) {
  // Grows the file to 20971520 bytes, which is exactly 20480 * 1024, so no rounding enters the
  // expected text.
  ASSERT_EQ(truncate((scenario.directory + "/files/OLD.LZH").c_str(), 20971520), 0);
  Keys("files/OLD.LZH\rns");
  EXPECT_EQ(Run(AddFiles), -1);
  EXPECT_EQ(scenario.ReadCatalogue().back().size, "20480K");
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// Another node appends while the sysop is on the review screen.
TEST_F(AddFilesTest, TheSaveAppendsBehindARecordAnotherNodeAddedMeanwhile) {
  struct Case {
    const char* what;
    std::string othersPath;
    // The count includes the placeholder: with another file it is placeholder, KEPT, OTHER and
    // OLD, 4 in all; when refused, the sysop's record is missing and 3 remain.
    std::size_t records;
    bool refused;
  };
  const Case cases[] = {
      {"another file", "files/OTHER.ZIP", 4, false},
      {"the same file, in other letters", "FILES/old.lzh", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scenario.WriteCatalogue({Catalogued("files/KEPT.ZIP")});
    // The hook searches the whole stream, so a "Saving" left from the first case would set it off
    // before the duplicate check at the path prompt.
    scenario.fakes.lineState.sent.clear();
    // "Saving" is sent once S is pressed, so the other node's record lands after the first
    // duplicate check and before the append. From then on the catalogue holds more than two
    // records, which stops later sends from writing it again over the sysop's addition.
    scenario.fakes.lineState.onSend = [this, c](FakeLineState& line) {
      if (line.sent.find("Saving") == std::string::npos || scenario.ReadCatalogue().size() > 2)
        return;
      scenario.WriteCatalogue({Catalogued("files/KEPT.ZIP"), Catalogued(c.othersPath)});
    };
    Keys("files/OLD.LZH\rns");
    EXPECT_EQ(Run(AddFiles), -1);
    scenario.fakes.lineState.onSend = nullptr;
    std::vector<FileRecord> records = scenario.ReadCatalogue();
    ASSERT_EQ(records.size(), c.records);
    EXPECT_EQ(records[2].path, c.othersPath);
    if (!c.refused) {
      EXPECT_EQ(records[3].path, "files/OLD.LZH");
      // The number follows the place where the record was really appended, not the end of the
      // catalogue as it was when the path was typed.
      EXPECT_EQ(records[3].recordNumber, 3);
    }
    // The duplicate check is made again at the save, so the refusal comes after "Saving".
    EXPECT_EQ(Has(Sent(), "Saving\r\nFile Already Exists"), c.refused);
  }
}

}  // namespace
}  // namespace tarvex
