// The built TARVEX10 with the sysop on line (security level 1000, plain text) adding files
// from real archives made by zip and arj: contrib/ is on the door's PATH, so PKUNZIP.EXE and
// ARJ.EXE run the real unzip and arj. Then a record is deleted in the editor and the Quit packs
// the catalogue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "e2e/headless_door.h"
#include "e2e/pty_door.h"
#include "harness/archives.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using archives::DizLines;
using archives::MakeArchive;
using e2e::ReadText;
using e2e::WriteText;

std::vector<FileRecord> Records(const std::string& path) {
  const std::string data = ReadText(path);
  std::vector<FileRecord> records;
  for (std::size_t at = 0; at + kRecordSize <= data.size(); at += kRecordSize) {
    RecordBytes bytes;
    std::copy_n(data.begin() + std::ptrdiff_t(at), kRecordSize, bytes.begin());
    records.push_back(DecodeRecord(bytes));
  }
  return records;
}

class MaintenanceOnPty : public e2e::SysopAddsFilesTest {
 protected:

  // From the menu: A, the path; the review comes (a description from the archive) or the
  // question for a typed one, which is answered N.
  ::testing::AssertionResult Add(const std::string& path, bool dizExpected) {
    Send("A");
    if (auto shown = Expect("Full Path and File Name : "); !shown) return shown;
    Send(path + "\r");
    if (!dizExpected) {
      if (auto shown = Expect("No File_id.diz found", 20000); !shown) return shown;
      Send("N");
    }
    if (auto shown = Expect("[S]ave [E]dit or [Q]uit ", 20000); !shown) return shown;
    Send("S");
    return Expect("\xaf\xaf ");
  }
};

TEST_F(MaintenanceOnPty, DescriptionsComeFromRealZipAndArjArchivesAndAQuitPacks) {
  const std::string three = DizLines(3);
  const std::string twelve = DizLines(12, 60);
  struct Case {
    std::string name;
    archives::Members members;
    bool diz;
  };
  const std::vector<Case> cases = {
      {"THREE.ZIP", {{"FILE_ID.DIZ", three}, {"GAME.EXE", "g"}}, true},
      {"TWELVE.ZIP", {{"FILE_ID.DIZ", twelve}}, true},
      {"LOWER.ZIP", {{"file_id.diz", three}}, true},
      {"THREE.ARJ", {{"FILE_ID.DIZ", three}, {"GAME.EXE", "g"}}, true},
      {"TWELVE.ARJ", {{"FILE_ID.DIZ", twelve}}, true},
      {"LOWER.ARJ", {{"file_id.diz", three}}, true},
      {"NODIZ.ZIP", {{"README.TXT", "r"}}, false},
  };
  for (const Case& c : cases) ASSERT_TRUE(MakeArchive(directory + "/files", c.name, c.members));
  const std::string whole = ReadText(directory + "/files/THREE.ARJ");
  WriteText(directory + "/files/BROKEN.ARJ", whole.substr(0, whole.size() / 2));
  WriteText(directory + "/files/OLD.LZH", "-lh5- is not looked into");

  Start();
  ASSERT_TRUE(Expect("[Press Any Key]"));
  Send("x");
  ASSERT_TRUE(Expect("[E] Edit Files"));
  ASSERT_TRUE(Expect("\xaf\xaf "));
  for (const Case& c : cases) ASSERT_TRUE(Add("files/" + c.name, c.diz)) << c.name;
  ASSERT_TRUE(Add("files/BROKEN.ARJ", false));
  ASSERT_TRUE(Add("files/OLD.LZH", false));
  EXPECT_FALSE(fs::exists(directory + "/FILE_ID.DIZ"));

  std::vector<FileRecord> records = Records(directory + "/TARVEX.DAT");
  ASSERT_EQ(records.size(), cases.size() + 3);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FileRecord& record = records[i + 1];
    EXPECT_EQ(record.name, cases[i].name);
    EXPECT_EQ(record.recordNumber, std::int32_t(i + 1));
    if (!cases[i].diz) {
      EXPECT_EQ(record.description[0], "") << cases[i].name;
      continue;
    }
    const bool long12 = cases[i].name.rfind("TWELVE", 0) == 0;
    EXPECT_EQ(record.description[0], "Line 1") << cases[i].name;
    EXPECT_EQ(record.description[1], long12 ? std::string(42, 'w') : "Line 2") << cases[i].name;
    EXPECT_EQ(record.description[2], "Line 3") << cases[i].name;
    EXPECT_EQ(record.description[3], long12 ? "Line 4" : "") << cases[i].name;
    EXPECT_EQ(record.description[9], long12 ? "Line 10" : "") << cases[i].name;
  }

  // Delete TWELVE.ZIP in the editor, then Quit: the pack takes it out.
  Send("E");
  ASSERT_TRUE(Expect("File To Edit : "));
  Send("twelve.z\r");
  ASSERT_TRUE(Expect("Input [ABCDEFGHIJKLMNOQ] "));
  Send("Z");
  ASSERT_TRUE(Expect("[Z] Deleted   : Yes"));
  Send("Q");
  ASSERT_TRUE(Expect("\xaf\xaf "));
  Send("Q");
  EXPECT_EQ(ExitCode(20000), 0);
  records = Records(directory + "/TARVEX.DAT");
  ASSERT_EQ(records.size(), cases.size() + 2);
  EXPECT_EQ(records[1].name, "THREE.ZIP");
  EXPECT_EQ(records[2].name, "LOWER.ZIP");
  EXPECT_EQ(records[2].recordNumber, 2);
  EXPECT_FALSE(fs::exists(directory + "/TMP$$$.DAT"));
}

}  // namespace
}  // namespace tarvex
