// EditRecords: the search, the form, field changes, the delete toggle and "Quit and Save".
#include "sysop/edit_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/database.h"
#include "catalogue/pack.h"
#include "sysop/sysop_fixture.h"
#include "harness/kit_ground.h"

namespace tarvex {
namespace {

// Opens EditRecords with a search text, feeds it field letters and a closing q, and compares the
// form sent with the records read back. The q both ends the form and saves, and a successful save
// sets PackRequest. Tests of the plain form work on a catalogue that stays still; those of the
// derived class further down replace it just before the save takes its lock. Catalogues are
// written without the placeholder but read back with it at index 0, which matters wherever a list
// that was read is written again.
class EditRecordsTest : public SysopFixture {
 protected:
  void SetUp() override {
    SysopFixture::SetUp();
    std::vector<FileRecord> files = TestFiles(3);
    // A first name without "zip" in it, so that a search for that text has a record to pass over.
    files[0].name = "README.TXT";
    scenario.WriteCatalogue(files);  // README.TXT, FILE02.ZIP, FILE03.ZIP
  }

  // With the placeholder at index 0, n is the record number itself: Record(1) is the first file.
  FileRecord Record(int n) const { return scenario.ReadCatalogue()[std::size_t(n)]; }
};

// The search ignores case and takes the first match, FILE02.ZIP, although FILE03.ZIP matches too.
// The form shows the path in capitals.
TEST_F(EditRecordsTest, TheFirstNameContainingTheTextIsShownInTheForm) {
  Keys("q");
  EXPECT_EQ(Run([] { EditRecords("zip"); }), -1);
  const std::string sent = Sent();
  EXPECT_TRUE(Has(sent, "   Rec Number : 2\r\n[A] File Name : FILE02.ZIP\r\n"
                        "[B] File Path : /FILES/FILE02.ZIP\r\n[C] File Date : 03/05/96\r\n"
                        "[D] File Size : 1000\r\n[E] Down Loads: 0\r\n"
                        "[F] desc 1    : Description 2\r\n"));
  EXPECT_TRUE(Has(sent, "[O] desc 10   : \r\n[Z] Deleted   : No\r\n[Q] uit and Save\r\n\r\n"
                        "Input [ABCDEFGHIJKLMNOQ] Quit and Save\r\n"));
  EXPECT_EQ(PackRequest, kPackRequested) << "a save without changes still asks for a pack";
  EXPECT_EQ(Record(2).name, "FILE02.ZIP");
}

// A record of an old catalogue holding what would steer a terminal: the form shows blanks
// there, and the save stores what the form showed (the path, which names a file, as it was).
TEST_F(EditRecordsTest, AnOldRecordsControlBytesAreShownAndSavedAsBlanks) {
  FileRecord odd = TestFile(1);
  odd.name = "E\x1b[2JVIL.ZIP";
  // The literal is split because a hex escape takes in all hex digits that follow; unsplit, the 3
  // of the date would become part of it.
  odd.date = "\x07" "3/05/96";
  odd.description[0] = "\x1b]0;owned\x07" "Title";
  odd.description[1] = "\x1b[1;31mRed\x1b[0m";
  scenario.WriteCatalogue({odd});
  Keys("q");
  // The search text avoids the control bytes, which stand between the E and the rest of the name.
  EXPECT_EQ(Run([] { EditRecords("VIL"); }), -1);
  const std::string& sent = scenario.Sent();
  EXPECT_FALSE(Has(sent, "\x1b]") || Has(sent, "\x07") || Has(sent, "\x1b[2J")) << sent;
  // The four bytes of the clear sequence give four blanks and the bell gives one, so the width of
  // each field is kept. The colours in the second description line are let through.
  EXPECT_TRUE(Has(sent, "[A] File Name : E    VIL.ZIP\r\n[B] File Path : /FILES/FILE01.ZIP\r\n"
                        "[C] File Date :  3/05/96\r\n"));
  EXPECT_TRUE(Has(sent, "[F] desc 1    : " + std::string(10, ' ') + "Title\r\n"
                        "[G] desc 2    : \x1b[1;31mRed\x1b[0m\r\n"));
  const FileRecord saved = Record(1);
  EXPECT_EQ(saved.name, "E    VIL.ZIP");
  EXPECT_EQ(saved.date, " 3/05/96");
  EXPECT_EQ(saved.path, "/files/FILE01.ZIP");
  EXPECT_EQ(saved.description[0], std::string(10, ' ') + "Title");
  EXPECT_EQ(saved.description[1], "\x1b[1;31mRed\x1b[0m");
}

// An empty text is contained in every name, so it needs its own refusal or it would open the first
// record. No form is sent and no pack is asked for.
TEST_F(EditRecordsTest, NothingMatchingOrAnEmptyTextReturnsAtOnce) {
  for (const char* text : {"", "NOTHERE"}) {
    EXPECT_EQ(Run([text] { EditRecords(text); }), -1) << text;
    EXPECT_EQ(Sent(), "") << text;
  }
  EXPECT_EQ(PackRequest, 0);
}

TEST_F(EditRecordsTest, EachFieldTakesTheTypedTextCutToItsWidth) {
  struct Case {
    std::string keys;
    std::string prompt;
    std::function<std::string(const FileRecord&)> field;
    std::string stored;
  };
  const Case cases[] = {
      {"a\r", "Enter new filename : ", [](const FileRecord& r) { return r.name; }, ""},
      {"anew.zip\r", "Enter new filename : ", [](const FileRecord& r) { return r.name; },
       "new.zip"},
      {"b" + std::string(35, 'p') + "\r", "Enter new file Path : ",
       [](const FileRecord& r) { return r.path; }, std::string(32, 'p')},
      {"ctoday\r", "Enter new File Date : ", [](const FileRecord& r) { return r.date; },
       "today"},
      {"d20480K\r", "Enter new File Size : ", [](const FileRecord& r) { return r.size; },
       "20480K"},
      {"e12x\r", "Down Loads : ", [](const FileRecord& r) { return std::to_string(r.downloads); },
       "12"},
      {"exy\r", "Down Loads : ", [](const FileRecord& r) { return std::to_string(r.downloads); },
       "0"},
      {"f" + std::string(45, 'd') + "\r", "Enter new Desc #1:",
       [](const FileRecord& r) { return r.description[0]; }, std::string(42, 'd')},
      {"oten\r", "Enter new Desc #10:", [](const FileRecord& r) { return r.description[9]; },
       "ten"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh catalogue, because the first two rename the record that the search
    // for FILE01 has to find.
    scenario.WriteCatalogue(TestFiles(2));
    ForgetSent(scenario.fakes);
    Keys(c.keys + "q");
    EXPECT_EQ(Run([] { EditRecords("FILE01"); }), -1) << c.keys;
    EXPECT_EQ(c.field(Record(1)), c.stored) << c.keys;
    EXPECT_TRUE(Has(Sent(), c.prompt)) << c.keys;
  }
}

TEST_F(EditRecordsTest, TheDeleteToggleSavesTheStarsAndTwiceChangesNothing) {
  // This save leaves record 3 with ten stars for a name, and the last part of the test relies on
  // that.
  Keys("zq");
  EXPECT_EQ(Run([] { EditRecords("FILE03"); }), -1);
  EXPECT_TRUE(Has(Sent(), "Toggle Delete\r\n"));
  EXPECT_TRUE(Has(Sent(), "[Z] Deleted   : Yes\r\n"));
  EXPECT_EQ(Record(3).deleted, 1);
  EXPECT_EQ(Record(3).name, "**********");
  // The second z takes the first one back before the save, so the name is not replaced by stars.
  Keys("zzq");
  EXPECT_EQ(Run([] { EditRecords("readme"); }), -1);
  EXPECT_EQ(Record(1).deleted, 0);
  EXPECT_EQ(Record(1).name, "README.TXT");
  // A record saved deleted is found by its stars, and clearing the mark keeps them.
  Keys("zq");
  EXPECT_EQ(Run([] { EditRecords("***"); }), -1);
  EXPECT_EQ(Record(3).deleted, 0);
  EXPECT_EQ(Record(3).name, "**********");
}

}  // namespace
}  // namespace tarvex

namespace tarvex {
namespace {

// Another node changes the catalogue while the sysop fills the form: its change lands just
// before the save takes the exclusive lock.
class EditRecordsMeanwhileTest : public EditRecordsTest {
 protected:
  // Takes the catalogue without its placeholder. Locks of another kind, such as those for reading,
  // pass untouched. The done flag limits the change to the first exclusive lock; without it a
  // later one would put this catalogue back over what had been saved.
  void Meanwhile(const std::vector<FileRecord>& catalogue) {
    scenario.fakes.locks.beforeLock = [this, catalogue, done = false](LockKind kind) mutable {
      if (kind != LockKind::Exclusive || done) return;
      done = true;
      scenario.WriteCatalogue(catalogue);
    };
  }
};

// FILE03.ZIP is record 3 when the form opens and record 2 when it is saved. The new words must go
// to its new place, leaving FILE02.ZIP alone, and the 7 downloads made meanwhile stay because the
// sysop did not type a count.
TEST_F(EditRecordsMeanwhileTest, ASaveFindsItsRecordMovedByAPackAndKeepsTheCountsMadeMeanwhile) {
  std::vector<FileRecord> packed = {TestFile(2), TestFile(3)};  // README.TXT packed away
  packed[1].downloads = 7;
  Meanwhile(packed);
  Keys("FNew words\rq");
  EXPECT_EQ(Run([] { EditRecords("FILE03"); }), -1);
  std::vector<FileRecord> records = scenario.ReadCatalogue();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].name, "FILE02.ZIP");
  EXPECT_EQ(records[1].description[0], "Description 2");
  EXPECT_EQ(records[2].name, "FILE03.ZIP");
  EXPECT_EQ(records[2].description[0], "New words");
  EXPECT_EQ(records[2].downloads, 7);
  EXPECT_EQ(records[2].recordNumber, 2);
  EXPECT_EQ(PackRequest, kPackRequested);
}

TEST_F(EditRecordsMeanwhileTest, ATypedCountWinsOverTheOneMadeMeanwhile) {
  std::vector<FileRecord> now = scenario.ReadCatalogue();
  // Drops the placeholder, which WriteCatalogue adds again; FILE03.ZIP is then at index 2.
  now.erase(now.begin());
  now[2].downloads = 7;
  Meanwhile(now);
  Keys("E42\rq");
  EXPECT_EQ(Run([] { EditRecords("FILE03"); }), -1);
  // The count on disk is 7 by the time of the save, but a count entered in the form replaces it.
  EXPECT_EQ(Record(3).downloads, 42);
}

// The record still has its number and name, yet its path differs from the one the form was opened
// with. The save is then given up as a whole: the new description is dropped, the other sysop's
// path stays and no pack is requested.
TEST_F(EditRecordsMeanwhileTest, ARecordChangedAtItsSourceIsNotOverwritten) {
  std::vector<FileRecord> now = scenario.ReadCatalogue();
  now.erase(now.begin());
  now[2].path = "/elsewhere/FILE03.ZIP";  // another sysop's edit
  Meanwhile(now);
  Keys("FNew words\rq");
  EXPECT_EQ(Run([] { EditRecords("FILE03"); }), -1);
  EXPECT_TRUE(Has(Sent(), "Quit and Save\r\nRecord Changed Elsewhere, Not Saved\r\n"));
  EXPECT_EQ(Record(3).path, "/elsewhere/FILE03.ZIP");
  EXPECT_EQ(Record(3).description[0], "Description 3");
  EXPECT_EQ(PackRequest, 0);
}

}  // namespace
}  // namespace tarvex
